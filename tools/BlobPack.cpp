/*
 * Turns a folder of top-level files into a ZIP archive that comes out byte for byte the same
 * whenever the content is the same: members are sorted, and each carries one fixed time stamp.
 * ReadFolder collects the files, refusing non-ASCII names, names that differ only in case, and a
 * malformed config.xml. MakeArchive stores or deflates each member. CheckArchive reopens a plain
 * (unscrambled) ZIP through miniz, so it has to run before Scramble, which rewrites the buffer in
 * place. WriteFile then puts the result on disk through a temporary file.
 */
#include "tools/BlobPack.h"

#include "engine/BlobScrambler.h"
#include "tools/XmlCheck.h"

#include <miniz.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

namespace BlobPack
{
namespace
{

// Members carry one fixed time stamp, so the same content always packs to the same bytes.
constexpr MZ_TIME_T FixedTime = 946728000; // 2000-01-01 12:00 UTC

// The same level is used both for the trial in DeflateShrinks and for the real compression, so the
// trial predicts the size that is actually written.
constexpr int Level = MZ_BEST_COMPRESSION;

// Folds only the letters A to Z. This is enough because every name is checked to be ASCII before
// it reaches this function.
std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsAscii(std::string const& text)
{
    // The cast matters because plain char may be signed. Without it, every byte with the high bit
    // set would compare below 0x80 and pass as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

[[noreturn]] void Fail(std::string const& message)
{
    throw std::runtime_error(message);
}

std::string ZipError(mz_zip_archive& zip)
{
    return mz_zip_get_error_string(mz_zip_get_last_error(&zip));
}

// Does a trial raw deflate (negative window bits, the form a ZIP member stores) and then discards
// the result. Empty data, or a failed allocation, gives false, so such a member is stored.
bool DeflateShrinks(std::vector<unsigned char> const& data)
{
    if (data.empty())
        return false;
    size_t deflatedSize = 0;
    int const flags =
        static_cast<int>(tdefl_create_comp_flags_from_zip_params(Level, -MZ_DEFAULT_WINDOW_BITS, MZ_DEFAULT_STRATEGY));
    void* deflated = tdefl_compress_mem_to_heap(data.data(), data.size(), &deflatedSize, flags);
    if (!deflated)
        return false;
    mz_free(deflated);
    return deflatedSize < data.size();
}

// The reader holds a blob's size in a signed 32-bit integer.
void CheckSize(std::size_t size)
{
    // The largest size allowed is 2147483647 bytes; one byte more is refused.
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        Fail("the archive is larger than 2 GiB");
}

// The destructor ends the writer on every path, including when Fail throws in the middle of the
// archive.
struct Writer
{
    mz_zip_archive zip{};
    ~Writer()
    {
        mz_zip_writer_end(&zip);
    }
};

// Ends the reader on every path out of CheckArchive, whether it returns or throws.
struct Reader
{
    mz_zip_archive zip{};
    ~Reader()
    {
        mz_zip_reader_end(&zip);
    }
};

} // namespace

std::vector<unsigned char> MakeArchive(std::vector<Member> const& members, Compression compression)
{
    Writer writer;
    if (!mz_zip_writer_init_heap(&writer.zip, 0, 0))
        Fail("cannot start the archive: " + ZipError(writer.zip));

    for (Member const& member : members)
    {
        if (member.name.empty() || !IsAscii(member.name))
            Fail("member name \"" + member.name + "\" must be non-empty ASCII");
        // With Compression::Auto, whether a member is deflated is decided for each member
        // separately, by its own trial.
        bool deflate =
            compression == Compression::Deflate || (compression == Compression::Auto && DeflateShrinks(member.data));
        MZ_TIME_T time = FixedTime;
        // A level of 0 in the low bits means store. The ASCII flag is safe to set because every
        // name was checked just above.
        mz_uint const flags = (deflate ? Level : 0) | MZ_ZIP_FLAG_ASCII_FILENAME;
        // Passing the time pointer is what gives every member FixedTime instead of the current
        // clock.
        if (!mz_zip_writer_add_mem_ex_v2(&writer.zip, member.name.c_str(), member.data.data(), member.data.size(),
                                         nullptr, 0, flags, 0, 0, &time, nullptr, 0, nullptr, 0))
            Fail("cannot add \"" + member.name + "\": " + ZipError(writer.zip));
    }

    void* bytes = nullptr;
    size_t size = 0;
    if (!mz_zip_writer_finalize_heap_archive(&writer.zip, &bytes, &size))
        Fail("cannot finish the archive: " + ZipError(writer.zip));
    // The finished block now belongs to us; it was allocated through the writer's allocator.
    std::unique_ptr<void, void (*)(void*)> block(bytes, [](void* p) { mz_free(p); });
    // The bytes are copied into the vector while the block is still alive. The unique_ptr frees
    // the block when the function returns or throws.
    std::vector<unsigned char> archive(static_cast<unsigned char*>(bytes), static_cast<unsigned char*>(bytes) + size);
    CheckSize(archive.size());
    return archive;
}

std::vector<Member> ReadFolder(std::filesystem::path const& folder, std::vector<std::string>& notes)
{
    namespace fs = std::filesystem;
    // The error_code form means a missing or unreadable path gives this message instead of a
    // filesystem_error.
    std::error_code error;
    if (!fs::is_directory(folder, error))
        Fail("\"" + folder.string() + "\" is not a folder");

    std::vector<fs::path> files;
    for (fs::directory_entry const& entry : fs::directory_iterator(folder))
    {
        std::string const name = entry.path().filename().string();
        // Names starting with a dot are skipped without adding a note.
        if (name.front() == '.')
            continue;
        // directory_entry::is_directory follows symbolic links, so a link to a folder is skipped
        // with a note, and a link to a regular file is packed.
        if (entry.is_directory())
        {
            notes.push_back("skipped folder \"" + name + "\": only top-level files can be found");
            continue;
        }
        if (!entry.is_regular_file())
        {
            notes.push_back("skipped \"" + name + "\": not a regular file");
            continue;
        }
        files.push_back(entry.path());
    }
    // Directory iteration order is unspecified. Sorting makes the member order, and so the archive
    // bytes, the same on every run.
    std::sort(files.begin(), files.end());

    std::map<std::string, std::string> byLowerName;
    std::vector<Member> members;
    for (fs::path const& file : files)
    {
        std::string const name = file.filename().string();
        if (!IsAscii(name))
            Fail("file name \"" + name + "\" is not ASCII");
        // The map goes from lowercased name to the name as written, so a clash can report both
        // spellings, for example "Tint.FRAG" and "tint.frag".
        auto const [it, added] = byLowerName.emplace(LowerAscii(name), name);
        if (!added)
            Fail("\"" + it->second + "\" and \"" + name + "\" differ only in case");
        members.push_back({name, ReadFile(file)});
        // The module reads its configuration leniently and would take a slip for what was meant;
        // the author hears of it now, with the place.
        if (LowerAscii(name) == "config.xml")
        {
            const Member& config = members.back();
            const std::string problem =
                XmlCheck::Problem(std::string(config.data.begin(), config.data.end()), XmlCheck::Rules::Strict);
            if (!problem.empty())
                Fail(file.string() + " is not well-formed XML: " + problem);
        }
    }
    // A mounted blob answers every read, so an empty one would hide all content.
    if (members.empty())
        Fail("no files to pack in \"" + folder.string() + "\"");
    return members;
}

// Checks the size first, so an oversized archive is refused before miniz parses it.
void CheckArchive(std::vector<unsigned char> const& archive, std::vector<std::string>& notes)
{
    CheckSize(archive.size());
    Reader reader;
    if (!mz_zip_reader_init_mem(&reader.zip, archive.data(), archive.size(), 0))
        Fail(std::string("not a ZIP archive the reader accepts: ") + ZipError(reader.zip));

    std::map<std::string, std::string> byLowerName;
    mz_uint const count = mz_zip_reader_get_num_files(&reader.zip);
    for (mz_uint i = 0; i < count; ++i)
    {
        mz_zip_archive_file_stat stat;
        if (!mz_zip_reader_file_stat(&reader.zip, i, &stat))
            Fail("damaged directory entry " + std::to_string(i) + ": " + ZipError(reader.zip));
        std::string const name = stat.m_filename;
        // Entries that are folders are skipped without a note.
        if (stat.m_is_directory)
            continue;
        if (stat.m_is_encrypted || !stat.m_is_supported)
            Fail("\"" + name + "\" is encrypted or uses a compression method other than store or deflate");
        size_t size = 0;
        // Extracting each member fully proves it decompresses. The data is freed at once because
        // only success matters here.
        void* data = mz_zip_reader_extract_to_heap(&reader.zip, i, &size, 0);
        if (!data)
            Fail("\"" + name + "\" cannot be extracted: " + ZipError(reader.zip));
        mz_free(data);
        // Both separators are checked, so neither form of folder path goes unnoted.
        if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        {
            notes.push_back("\"" + name + "\" is stored under a folder and will never be found");
            continue;
        }
        auto const [it, added] = byLowerName.emplace(LowerAscii(name), name);
        if (!added)
            notes.push_back("\"" + it->second + "\" and \"" + name +
                            "\" differ only in case: one of them will never be found");
    }
}

void Scramble(std::vector<unsigned char>& archive)
{
    BlobScrambler::Scramble(archive.data(), archive.size());
}

// Reads in binary so no line endings are translated. Any bytes the file holds, including none,
// come back as they are.
std::vector<unsigned char> ReadFile(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot open \"" + path.string() + "\"");
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() is checked rather than fail(), so that simply reaching the end of the file is not
    // treated as an error.
    if (in.bad())
        Fail("cannot read \"" + path.string() + "\"");
    return bytes;
}

void WriteFile(std::filesystem::path const& path, std::vector<unsigned char> const& bytes)
{
    std::filesystem::path temporary = path;
    // For example, "out.blob" is written first as "out.blob.partial" in the same folder.
    temporary += ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            Fail("cannot create \"" + temporary.string() + "\"");
        out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The stream is closed before it is tested, so a failure while flushing the last bytes is
        // caught as well.
        out.close();
        if (!out)
        {
            // Errors while removing the temporary file are ignored, so that the message from Fail
            // names the write failure and not a cleanup failure.
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            Fail("cannot write \"" + temporary.string() + "\"");
        }
    }
    std::error_code error;
    // The rename onto the target happens only after the temporary file was written and closed
    // without error.
    std::filesystem::rename(temporary, path, error);
    if (error)
    {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        Fail("cannot move the blob into place at \"" + path.string() + "\": " + error.message());
    }
}

} // namespace BlobPack
