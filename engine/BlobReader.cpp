#include "engine/BlobReader.h"

#if defined(_WIN32)
#include <windows.h>
#include <shlwapi.h>
#endif

#include "engine/BlobScrambler.h"
#include "engine/Context.h"
#include "engine/Utils.h"
#if !defined(_WIN32)
#include "platform/mac/CoreFoundation.h"
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace
{

#if !defined(_WIN32)
// macOS: the blob is the file blob.dat of the bundle's resources folder. (The Windows deliverable
// takes it from a resource of its module: platform/windows/.)
constexpr size_t FolderBufferSize = 1024;
constexpr char ResourcesSuffix[] = "/Contents/Resources";

static_assert(sizeof(wchar_t) == 4, "wide strings hold UTF-32 in this deliverable");

// The plug-in's resources folder as bytes, or false when it cannot be told.
bool ResourcesFolder(void* bundle, void* path, char (&folder)[FolderBufferSize])
{
    std::memset(folder, 0, sizeof folder);
    if (bundle)
    {
        CFURLRef url = CFBundleCopyResourcesDirectoryURL(static_cast<CFBundleRef>(bundle));
        if (url)
        {
            bool const found =
                CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(folder), sizeof folder);
            CFRelease(url);
            if (found)
                return true;
        }
        std::memset(folder, 0, sizeof folder);
    }
    if (!path)
        return false;
    // A path too long for the buffer is refused rather than cut, which could name another file.
    char const* given = static_cast<char const*>(path);
    size_t const length = std::strlen(given);
    if (length + sizeof ResourcesSuffix > sizeof folder)
        return false;
    std::memcpy(folder, given, length);
    std::memcpy(folder + length, ResourcesSuffix, sizeof ResourcesSuffix);
    return true;
}

// The folder's bytes as a wide string. They are read as UTF-8, the file-system representation's
// encoding, so a folder with non-ASCII characters still works; empty when they are not UTF-8.
std::wstring WideFolder(char const* folder)
{
    CFStringRef string =
        CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<UInt8 const*>(folder),
                                static_cast<CFIndex>(std::strlen(folder) + 1), kCFStringEncodingUTF8, false);
    if (!string)
        return std::wstring();
    std::vector<UInt8> wide(
        4 * static_cast<size_t>(CFStringGetMaximumSizeOfFileSystemRepresentation(string)) + sizeof(wchar_t), 0);
    CFStringGetBytes(string, CFRangeMake(0, CFStringGetLength(string)), kCFStringEncodingUTF32LE, '?', false,
                     wide.data(), static_cast<CFIndex>(wide.size() - sizeof(wchar_t)), nullptr);
    CFRelease(string);
    return std::wstring(reinterpret_cast<wchar_t const*>(wide.data()));
}

#endif

#if defined(_WIN32)
// The file name that the shell's path parser finds in the path's bytes (either separator counts).
std::string MemberName(std::wstring const& path)
{
    std::string const bytes = Utils::FileSystemBytes(path);
    return PathFindFileNameA(bytes.c_str());
}
#else
// The last component of a wide path as file-system bytes; trailing slashes are ignored.
std::string MemberName(std::wstring const& path)
{
    std::string name = Utils::FileSystemBytes(path);
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    size_t const slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}
#endif

// Deflate codes at best a 258-byte match in two bits, so no stream inflates to more than 1032
// times its own size.
constexpr mz_uint64 MaxDeflateRatio = 1032;

// Whether a member's sizes are ones its bytes in the archive can hold: compressed bytes inside the
// archive, and no more uncompressed bytes than they can give. A damaged directory entry can claim
// any size; the buffer for it is only allocated once the claim is plausible.
bool ClaimFitsArchive(mz_zip_archive_file_stat const& stat, mz_uint64 archiveSize)
{
    if (stat.m_local_header_ofs > archiveSize || stat.m_comp_size > archiveSize - stat.m_local_header_ofs)
        return false;
    switch (stat.m_method)
    {
    case 0: return stat.m_uncomp_size == stat.m_comp_size;
    case MZ_DEFLATED: return stat.m_uncomp_size <= stat.m_comp_size * MaxDeflateRatio;
    default: return false;
    }
}

// How many bytes a member of this compressed size inflates to at most without being looked at
// first: images barely compress, text a few times.
mz_uint64 LikelySize(mz_uint64 compressed)
{
    return compressed > (UINT64_MAX - 65536) / 4 ? UINT64_MAX : compressed * 4 + 65536;
}

// miniz's write callback for a member's bytes as the archive inflates them. Bytes that do not
// follow what came before, or that would pass the size the member claims, stop the extraction
// (which then reads as a failure); so does no memory for them. Without a buffer the bytes are
// only counted.
struct MemberSink
{
    static size_t Write(void* opaque, mz_uint64 offset, void const* data, size_t size)
    {
        auto& sink = *static_cast<MemberSink*>(opaque);
        if (offset != sink.m_Given || size > sink.m_Claimed - sink.m_Given)
            return 0;
        sink.m_Given += size;
        if (!sink.m_Bytes)
            return size;
        try
        {
            auto const* first = static_cast<unsigned char const*>(data);
            sink.m_Bytes->insert(sink.m_Bytes->end(), first, first + size);
        }
        catch (std::bad_alloc const&)
        {
            return 0;
        }
        return size;
    }

    mz_uint64 m_Claimed = 0;
    mz_uint64 m_Given = 0;
    std::vector<unsigned char>* m_Bytes = nullptr;
};

} // namespace

BlobReader::~BlobReader()
{
    close();
}

#if !defined(_WIN32)
void BlobReader::init(void* bundle, void* path)
{
    if (m_InitDone)
        return;
    m_InitDone = true;

    char folder[FolderBufferSize];
    if (!ResourcesFolder(bundle, path, folder))
        return;
    std::wstring const wideFolder = WideFolder(folder);
    if (wideFolder.empty())
        return;

    // The hooks are not set yet, so this reads the plain file; a missing one reads as empty.
    if (!open(Utils::ReadWholeFile(Utils::CreatePath(wideFolder, L"/blob.dat"))))
        return;
    InstallHooks();
}
#endif

void BlobReader::InstallHooks()
{
    Utils::ReadWholeTextFileCallback = &BlobReader::ReadWholeTextFile;
    Utils::ReadWholeFileCallback = &BlobReader::ReadWholeFile;
}

bool BlobReader::open(std::vector<unsigned char> blob)
{
    close();
    m_Blob = std::move(blob);
    size_t const size = m_Blob.size();
    BlobScrambler::DescrambleBlob(m_Blob);

    m_Archive = new mz_zip_archive();
    if (!mz_zip_reader_init_mem(m_Archive, m_Blob.data(), size, 0))
        close();
    return m_Archive != nullptr;
}

void BlobReader::close()
{
    if (!m_Archive)
        return;
    mz_zip_reader_end(m_Archive);
    delete m_Archive;
    m_Archive = nullptr;
}

std::vector<unsigned char> BlobReader::readWholeFile(std::wstring const& path)
{
    std::string const name = MemberName(path);
    if (!m_Archive || m_Archive->m_zip_mode != MZ_ZIP_MODE_READING)
        return {};
    int const index = mz_zip_reader_locate_file(m_Archive, name.c_str(), nullptr, 0);
    if (index < 0)
        return {};

    mz_zip_archive_file_stat stat;
    if (!mz_zip_reader_file_stat(m_Archive, static_cast<mz_uint>(index), &stat))
        return {};
    // miniz extracts nothing for an entry whose attributes mark it a folder, yet reports success:
    // its buffer would come back uninitialised. Blobs carry no 64-bit sizes either.
    if (stat.m_is_directory || stat.m_uncomp_size == 0 || stat.m_uncomp_size > 0xFFFFFFFFu)
        return {};
    if (!ClaimFitsArchive(stat, m_Archive->m_archive_size))
        return {};
    // What the member inflates to is held while the script's resources are, so it must fit beside
    // them; a member that claims more is refused before anything is inflated.
    if (!Context::Current().FitsScriptMemory(stat.m_uncomp_size))
        return {};
    // A member that claims more than it likely inflates to (deflate at its best, or a directory
    // entry that lies) is inflated once without being kept, to see that its stream gives exactly
    // what it claims, with the right CRC-32: a claim the stream does not give costs no buffer.
    mz_uint const member = static_cast<mz_uint>(index);
    if (stat.m_uncomp_size > LikelySize(stat.m_comp_size))
    {
        MemberSink counter{stat.m_uncomp_size};
        if (!mz_zip_reader_extract_to_callback(m_Archive, member, &MemberSink::Write, &counter, 0))
            return {};
    }
    // Inflated straight into what is returned, so the member is held once; the buffer is filled
    // with what the stream gives, never cleared first. Extraction checks the method, the data, the
    // size and the CRC-32; whatever fails reads as missing.
    std::vector<unsigned char> bytes;
    try
    {
        bytes.reserve(static_cast<size_t>(stat.m_uncomp_size));
    }
    catch (std::bad_alloc const&)
    {
        return {};
    }
    MemberSink sink{stat.m_uncomp_size, 0, &bytes};
    if (!mz_zip_reader_extract_to_callback(m_Archive, member, &MemberSink::Write, &sink, 0) ||
        bytes.size() != stat.m_uncomp_size)
        return {};
    return bytes;
}

std::vector<unsigned char> BlobReader::ReadWholeFile(std::wstring const& path)
{
    return getInstance().readWholeFile(path);
}

std::string BlobReader::ReadWholeTextFile(std::wstring const& path)
{
    std::vector<unsigned char> const bytes = getInstance().readWholeFile(path);
    auto const end = std::find(bytes.begin(), bytes.end(), 0);
    return std::string(bytes.begin(), end);
}
