#pragma once
// The row filters of PNG, and the choice of them for the smallest file. Dithered frames of few
// colours compress best unfiltered, smooth ones with differences; no rule read off one row tells
// which (the usual least-sum-of-differences rule picks differences for dithered rows, making files
// half as large again), so the encoder tries each plan on a sample of the image and keeps the best.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host
{

namespace PngFilters
{

// The five filter types by their number in the file, and one plan more: each row by itself, the
// type whose output has the least sum of absolute differences.
enum Plan
{
    None = 0,
    Sub = 1,
    Up = 2,
    Average = 3,
    Paeth = 4,
    Adaptive = 5,
};

// rows: height rows of rowBytes bytes each, as they go into the file (16-bit samples big-endian).
// The plan that deflates the sample rows smallest.
Plan Smallest(const unsigned char* rows, std::size_t rowBytes, uint32_t height, int bytesPerPixel);
// The rows as the file holds them: each its filter type byte, then its filtered bytes.
std::vector<unsigned char> Filtered(const unsigned char* rows, std::size_t rowBytes, uint32_t height, int bytesPerPixel,
                                    Plan plan);

} // namespace PngFilters

} // namespace host
