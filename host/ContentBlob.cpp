#include "host/ContentBlob.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <miniz.h>

#include "engine/BlobScrambler.h"
#include "tools/XmlCheck.h"

namespace host
{

namespace
{

std::filesystem::path BlobPath(const std::string& bundleFolder)
{
    return std::filesystem::path(bundleFolder) / "Contents" / "Resources" / "blob.dat";
}

// The blob's bytes, unscrambled; empty when there is no blob.
std::vector<unsigned char> Unscrambled(const std::string& bundleFolder)
{
    std::ifstream file(BlobPath(bundleFolder), std::ios::binary);
    if (!file)
        return {};
    std::vector<unsigned char> blob((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    BlobScrambler::DescrambleBlob(blob);
    return blob;
}

} // namespace

std::string ContentBlob::Problem(const std::string& bundleFolder)
{
    const std::filesystem::path path = BlobPath(bundleFolder);
    if (!std::filesystem::exists(path))
        return path.string() + " is missing";
    std::vector<unsigned char> blob = Unscrambled(bundleFolder);
    mz_zip_archive zip{};
    if (!mz_zip_reader_init_mem(&zip, blob.data(), blob.size(), 0))
        return path.string() + " does not unscramble to a ZIP archive";
    mz_zip_reader_end(&zip);
    return std::string();
}

std::string ContentBlob::ConfigProblem(const std::string& bundleFolder)
{
    std::vector<unsigned char> blob = Unscrambled(bundleFolder);
    mz_zip_archive zip{};
    if (blob.empty() || !mz_zip_reader_init_mem(&zip, blob.data(), blob.size(), 0))
        return std::string();
    // Found as the module finds it: by the last part of the name, whatever its case.
    std::string text;
    const int index = mz_zip_reader_locate_file(&zip, "config.xml", nullptr, MZ_ZIP_FLAG_IGNORE_PATH);
    std::size_t size = 0;
    if (index >= 0)
        if (void* bytes = mz_zip_reader_extract_to_heap(&zip, mz_uint(index), &size, 0))
        {
            text.assign(static_cast<const char*>(bytes), size);
            mz_free(bytes);
        }
    mz_zip_reader_end(&zip);
    return index >= 0 ? XmlCheck::Problem(text, XmlCheck::Rules::Module) : std::string();
}

} // namespace host
