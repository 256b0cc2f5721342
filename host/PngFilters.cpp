/*
 * Applies PNG's row filters and picks the plan that deflates an image smallest. Filtered writes
 * each row as its type byte and then each byte minus its prediction from the byte to its left (a),
 * the byte above (b) and the byte above-left (c); the Adaptive plan picks each row's type with
 * LeastDifferences. Smallest filters a sample of rows under each plan, deflates it with zlib and
 * keeps the smallest.
 */
#include "host/PngFilters.h"

#include <algorithm>
#include <cstdlib>

#include <zlib.h>

namespace host
{

namespace PngFilters
{

namespace
{

int PaethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One row through filter type `type`; prev is null for the first row.
void FilterRow(int type, const unsigned char* row, const unsigned char* prev, unsigned char* out, std::size_t bytes,
               int bpp)
{
    for (std::size_t i = 0; i < bytes; ++i)
    {
        // Bytes left of the first pixel, and every byte above the first row, count as zero, as PNG
        // defines.
        const int a = i >= std::size_t(bpp) ? row[i - bpp] : 0;
        const int b = prev ? prev[i] : 0;
        const int c = prev && i >= std::size_t(bpp) ? prev[i - bpp] : 0;
        const int predicted = type == Sub       ? a
                              : type == Up      ? b
                              : type == Average ? (a + b) >> 1
                              : type == Paeth   ? PaethPredictor(a, b, c)
                                                : 0;
        // The difference wraps modulo 256: a byte of 10 predicted as 200 is stored as 66.
        out[i] = static_cast<unsigned char>(row[i] - predicted);
    }
}

int LeastDifferences(const unsigned char* row, const unsigned char* prev, std::size_t bytes, int bpp,
                     std::vector<unsigned char>& scratch)
{
    long best = -1;
    int chosen = None;
    for (int type = None; type <= Paeth; ++type)
    {
        FilterRow(type, row, prev, scratch.data(), bytes, bpp);
        long sum = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            sum += std::abs(int(static_cast<signed char>(scratch[i])));
        // On a tie the earlier, lower type is kept.
        if (best < 0 || sum < best)
        {
            best = sum;
            chosen = type;
        }
    }
    return chosen;
}

std::size_t DeflatedSize(const std::vector<unsigned char>& bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<unsigned char> out(size);
    // The default level ranks the plans as the tightest one does, in a fraction of its time.
    if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return bytes.size();
    return size;
}

} // namespace

std::vector<unsigned char> Filtered(const unsigned char* rows, std::size_t rowBytes, uint32_t height, int bytesPerPixel,
                                    Plan plan)
{
    std::vector<unsigned char> out((rowBytes + 1) * height);
    std::vector<unsigned char> scratch(rowBytes);
    for (uint32_t y = 0; y < height; ++y)
    {
        const unsigned char* row = rows + rowBytes * y;
        const unsigned char* prev = y > 0 ? row - rowBytes : nullptr;
        const int type = plan == Adaptive ? LeastDifferences(row, prev, rowBytes, bytesPerPixel, scratch) : plan;
        unsigned char* to = out.data() + (rowBytes + 1) * y;
        to[0] = static_cast<unsigned char>(type);
        FilterRow(type, row, prev, to + 1, rowBytes, bytesPerPixel);
    }
    return out;
}

Plan Smallest(const unsigned char* rows, std::size_t rowBytes, uint32_t height, int bytesPerPixel)
{
    // Bands of 16 rows, one in four, stand for the image; a small image is tried whole.
    constexpr uint32_t kBand = 16, kEvery = 4;
    std::vector<unsigned char> sample;
    uint32_t sampled = 0;
    // Images taller than 256 rows step 64 rows per band, others 16 (so the whole image): a height
    // of 1000 samples rows 0-15, 64-79, up to 960-975, which is 256 rows.
    for (uint32_t y = 0; y<height; y += height> kBand * kEvery * 4 ? kBand * kEvery : kBand)
    {
        const uint32_t count = std::min(kBand, height - y);
        sample.insert(sample.end(), rows + rowBytes * y, rows + rowBytes * (y + count));
        sampled += count;
    }
    Plan best = None;
    std::size_t smallest = 0;
    for (Plan plan : {None, Sub, Up, Average, Paeth, Adaptive})
    {
        const std::size_t size = DeflatedSize(Filtered(sample.data(), rowBytes, sampled, bytesPerPixel, plan));
        // None always sets the first result; a later plan wins only when strictly smaller, so a
        // tie goes to the earlier plan.
        if (plan == None || size < smallest)
        {
            best = plan;
            smallest = size;
        }
    }
    return best;
}

} // namespace PngFilters

} // namespace host
