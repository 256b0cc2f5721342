#include "host/ContentBlob.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <miniz.h>

#include "engine/BlobScrambler.h"

namespace host
{

namespace
{

// Empty when the bytes unscramble to a ZIP archive; otherwise what is wrong, after the blob's name.
std::string ArchiveProblem(std::vector<unsigned char> blob, const std::string& name)
{
    const std::size_t size = blob.size();
    BlobScrambler::DescrambleBlob(blob);
    mz_zip_archive zip{};
    if (!mz_zip_reader_init_mem(&zip, blob.data(), size, 0))
        return name + " does not unscramble to a ZIP archive";
    mz_zip_reader_end(&zip);
    return std::string();
}

} // namespace

#if defined(_WIN32)
// The Windows module carries its blob as a resource of its own (the bundle folder holds none).
std::string ContentBlob::Problem(const std::string& modulePath, const std::string&)
{
    HMODULE module =
        LoadLibraryExA(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return "cannot read the resources of " + modulePath;
    HRSRC resource = FindResourceA(module, "BLOB", MAKEINTRESOURCEA(10));
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const auto* data = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
    std::vector<unsigned char> blob;
    if (data)
        blob.assign(data, data + SizeofResource(module, resource));
    FreeLibrary(module);
    if (blob.empty())
        return modulePath + " carries no content blob (RCDATA resource \"BLOB\")";
    return ArchiveProblem(std::move(blob), "the content blob of " + modulePath);
}
#else
std::string ContentBlob::Problem(const std::string&, const std::string& bundleFolder)
{
    const std::filesystem::path path = std::filesystem::path(bundleFolder) / "Contents" / "Resources" / "blob.dat";
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return path.string() + " is missing";
    std::vector<unsigned char> blob((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return ArchiveProblem(std::move(blob), path.string());
}
#endif

} // namespace host
