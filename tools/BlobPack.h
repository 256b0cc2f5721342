#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Builds content blobs: ZIP archives of top-level members, scrambled the way BlobReader expects.
// Every failure throws std::runtime_error with a message meant for a build log.
namespace BlobPack
{

enum class Compression
{
    Auto,    // deflate a member when that makes it smaller, else store it
    Store,   // every member stored
    Deflate, // every member deflated
};

struct Member
{
    std::string name;
    std::vector<unsigned char> data;
};

// A plain ZIP archive holding the members in the given order.
std::vector<unsigned char> MakeArchive(std::vector<Member> const& members, Compression compression);

// The regular files directly inside a folder, sorted by name. Dot files are left out (editor and
// file-manager droppings), and so are subfolders, since the reader never finds a member stored
// under a folder: each one left out gets a line in `notes`. Names must be ASCII and must not
// collide when case is ignored, because the reader ignores case. A folder without files is an
// error: a mounted blob answers every read, so an empty one would hide all content. A "config.xml"
// that is not well-formed XML is an error naming its line and column (see XmlCheck).
std::vector<Member> ReadFolder(std::filesystem::path const& folder, std::vector<std::string>& notes);

// Checks that the archive opens as the reader will open it, notes members the reader cannot
// return, and throws for members it could never extract (encrypted, unknown method).
void CheckArchive(std::vector<unsigned char> const& archive, std::vector<std::string>& notes);

// Scrambles an archive in place.
void Scramble(std::vector<unsigned char>& archive);

std::vector<unsigned char> ReadFile(std::filesystem::path const& path);
// Writes through a temporary file beside the target, so an interrupted build never leaves a
// half-written blob behind.
void WriteFile(std::filesystem::path const& path, std::vector<unsigned char> const& bytes);

} // namespace BlobPack
