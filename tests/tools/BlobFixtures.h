/*
 * Builds the byte-level inputs the blob tests need. Zip writes entries into an in-memory ZIP
 * archive with miniz, and Scrambled passes a copy of the bytes through BlobScrambler.
 * CentralHeader and LocalHeader find a member's headers, so a test can patch fields with the PutLe
 * helpers. ScratchFolder owns a temporary folder for the tests that use files, and WriteFile and
 * ReadFile move bytes between that folder and memory. A failure while building an archive or
 * writing a file throws std::runtime_error.
 */
#pragma once
// Small helpers for tests that need content blobs: ZIP archives built in memory, scrambled the
// way blobpack scrambles them, and scratch folders.

#include "engine/BlobScrambler.h"

#include <miniz.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace BlobFixtures
{

using Bytes = std::vector<unsigned char>;

struct Entry
{
    std::string name;
    std::string data;
    bool deflate = false;
    // Deflated at the fastest level rather than the best, for members of many megabytes.
    bool fast = false;
};

inline Bytes ToBytes(std::string const& text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes Zip(std::vector<Entry> const& entries)
{
    // Zero-initialised, as miniz expects of an archive struct before init.
    mz_zip_archive zip{};
    if (!mz_zip_writer_init_heap(&zip, 0, 0))
        throw std::runtime_error("zip writer");
    for (Entry const& e : entries)
        if (!mz_zip_writer_add_mem(&zip, e.name.c_str(), e.data.data(), e.data.size(),
                                   e.deflate ? (e.fast ? MZ_BEST_SPEED : MZ_BEST_COMPRESSION) : MZ_NO_COMPRESSION))
            throw std::runtime_error("zip add " + e.name);
    void* block = nullptr;
    size_t size = 0;
    if (!mz_zip_writer_finalize_heap_archive(&zip, &block, &size))
        throw std::runtime_error("zip finalize");
    // The finalised block belongs to the caller, so it is copied out and freed before the writer
    // ends.
    Bytes bytes(static_cast<unsigned char*>(block), static_cast<unsigned char*>(block) + size);
    mz_free(block);
    mz_zip_writer_end(&zip);
    return bytes;
}

// Taken by value, so the caller's bytes stay unscrambled.
inline Bytes Scrambled(Bytes bytes)
{
    BlobScrambler::Scramble(bytes.data(), bytes.size());
    return bytes;
}

inline std::uint32_t Le32(Bytes const& b, size_t at)
{
    return BlobScrambler::LoadWord(b.data() + at);
}

inline void PutLe16(Bytes& b, size_t at, std::uint16_t v)
{
    // Low byte first, the byte order of ZIP fields.
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void PutLe32(Bytes& b, size_t at, std::uint32_t v)
{
    BlobScrambler::StoreWord(b.data() + at, v);
}

// Offset of the central directory header of the member with that exact name.
inline size_t CentralHeader(Bytes const& zip, std::string const& name)
{
    // Tries every offset for the central header signature; 46 is the fixed header size before the
    // name, so a shorter tail cannot hold one.
    for (size_t at = 0; at + 46 <= zip.size(); ++at)
    {
        if (Le32(zip, at) != 0x02014b50u)
            continue;
        // The name length field sits at bytes 28 and 29 of the header.
        size_t const nameLength = zip[at + 28] | zip[at + 29] << 8;
        // A signature found inside member data is skipped unless the name after it matches
        // exactly; the first match wins.
        if (nameLength == name.size() && at + 46 + nameLength <= zip.size() &&
            std::memcmp(zip.data() + at + 46, name.data(), nameLength) == 0)
            return at;
    }
    throw std::runtime_error("no central header for " + name);
}

// Offset of the member's local header, as its central header gives it.
inline size_t LocalHeader(Bytes const& zip, std::string const& name)
{
    // Bytes 42 to 45 of a central header hold the offset of the local header.
    return Le32(zip, CentralHeader(zip, name) + 42);
}

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "blobtest-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so pattern then names the folder it created.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        m_Path = pattern;
    }
    ~ScratchFolder()
    {
        // The error_code form keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    // Without copies, each folder is removed exactly once.
    ScratchFolder(ScratchFolder const&) = delete;
    ScratchFolder& operator=(ScratchFolder const&) = delete;

    std::filesystem::path const& path() const
    {
        return m_Path;
    }
    std::filesystem::path operator/(std::string const& name) const
    {
        return m_Path / name;
    }

private:
    std::filesystem::path m_Path;
};

inline void WriteFile(std::filesystem::path const& path, Bytes const& bytes)
{
    // Missing parent folders are created, so tests can write nested paths directly.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a file that failed to open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline void WriteFile(std::filesystem::path const& path, std::string const& text)
{
    WriteFile(path, ToBytes(text));
}

inline Bytes ReadFile(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty; the extra parentheses keep this a variable
    // rather than a function declaration.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace BlobFixtures
