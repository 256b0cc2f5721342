// The Windows host's PNG files: no libpng builds for mingw, so files are decoded with stb_image and
// written as RGBA over zlib: unfiltered when fast, with the filters that deflate smallest otherwise.

#include "host/PngCodec.h"
#include "host/PngFilters.h"
#include "host/StdioFile.h"

#include <stb_image.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace host
{

namespace
{

void PutBigEndian(std::vector<unsigned char>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// One chunk: length, type, data and the CRC-32 of type and data.
void PutChunk(std::vector<unsigned char>& out, char const (&type)[5], std::vector<unsigned char> const& data)
{
    PutBigEndian(out, uint32_t(data.size()));
    size_t const typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + typeAt, uInt(out.size() - typeAt));
    PutBigEndian(out, uint32_t(crc));
}

} // namespace

bool PngCodec::Decode(const std::string& path, Image& image, std::string& error)
{
    StdioFile file(std::fopen(path.c_str(), "rb"));
    if (!file)
    {
        error = "cannot open " + path;
        return false;
    }
    int width = 0, height = 0, channels = 0;
    // The size from the header first: an image larger than the host renders is refused before it
    // is decoded (and its pixels allocated).
    if (stbi_info_from_file(file.get(), &width, &height, &channels) &&
        (uint32_t(width) > kMaxSide || uint32_t(height) > kMaxSide))
    {
        error = path + " is larger than " + std::to_string(kMaxSide) + " pixels on a side";
        return false;
    }
    bool const deep = stbi_is_16_bit_from_file(file.get());
    std::unique_ptr<void, decltype(&stbi_image_free)> pixels(
        deep ? static_cast<void*>(stbi_load_from_file_16(file.get(), &width, &height, &channels, 4))
             : static_cast<void*>(stbi_load_from_file(file.get(), &width, &height, &channels, 4)),
        &stbi_image_free);
    if (!pixels)
    {
        error = path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "unreadable PNG");
        return false;
    }
    if (uint32_t(width) > kMaxSide || uint32_t(height) > kMaxSide)
    {
        error = path + " is larger than " + std::to_string(kMaxSide) + " pixels on a side";
        return false;
    }
    image.m_Width = uint32_t(width);
    image.m_Height = uint32_t(height);
    image.m_Depth = deep ? 16 : 8;
    size_t const size = size_t(width) * size_t(height) * 4 * (deep ? 2 : 1);
    auto const* bytes = static_cast<unsigned char const*>(pixels.get());
    image.m_Samples.assign(bytes, bytes + size);
    return true;
}

bool PngCodec::Encode(const std::string& path, const Image& image, std::string& error, bool smallest)
{
    size_t const sampleBytes = size_t(image.m_Depth / 8);
    size_t const rowBytes = size_t(image.m_Width) * 4 * sampleBytes;
    // The rows as the file holds them, 16-bit samples big-endian.
    std::vector<unsigned char> rows(image.m_Samples.begin(), image.m_Samples.end());
    if (sampleBytes == 2)
        for (size_t i = 0; i + 1 < rows.size(); i += 2)
            std::swap(rows[i], rows[i + 1]);
    // Each row with its filter type first: none when fast, the plan that deflates smallest otherwise.
    int const pixelBytes = int(4 * sampleBytes);
    std::vector<unsigned char> const raw = PngFilters::Filtered(
        rows.data(), rowBytes, image.m_Height, pixelBytes,
        smallest ? PngFilters::Smallest(rows.data(), rowBytes, image.m_Height, pixelBytes) : PngFilters::None);
    std::vector<unsigned char> compressed(compressBound(uLong(raw.size())));
    uLongf compressedSize = uLongf(compressed.size());
    if (compress2(compressed.data(), &compressedSize, raw.data(), uLong(raw.size()),
                  smallest ? Z_BEST_COMPRESSION : Z_BEST_SPEED) != Z_OK)
    {
        error = path + ": cannot compress the image";
        return false;
    }
    compressed.resize(compressedSize);

    std::vector<unsigned char> header;
    PutBigEndian(header, image.m_Width);
    PutBigEndian(header, image.m_Height);
    // Bit depth, colour type 6 (RGBA), deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {static_cast<unsigned char>(image.m_Depth), 6, 0, 0, 0});

    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", compressed);
    PutChunk(png, "IEND", {});

    StdioFile file(std::fopen(path.c_str(), "wb"));
    if (!file || std::fwrite(png.data(), 1, png.size(), file.get()) != png.size())
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace host
