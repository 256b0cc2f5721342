#include "host/ContentBlob.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <miniz.h>

#include "engine/BlobScrambler.h"

namespace host
{

std::string ContentBlob::Problem(const std::string& bundleFolder)
{
    const std::filesystem::path path = std::filesystem::path(bundleFolder) / "Contents" / "Resources" / "blob.dat";
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return path.string() + " is missing";
    std::vector<unsigned char> blob((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t size = blob.size();
    BlobScrambler::DescrambleBlob(blob);
    mz_zip_archive zip{};
    if (!mz_zip_reader_init_mem(&zip, blob.data(), size, 0))
        return path.string() + " does not unscramble to a ZIP archive";
    mz_zip_reader_end(&zip);
    return std::string();
}

} // namespace host
