#pragma once

#include <cstdint>

namespace ImageLib
{

// The host's 16-bit pixel: alpha, red, green, blue, with 32768 standing for 1.0.
struct Pixel15
{
    uint16_t a;
    uint16_t r;
    uint16_t g;
    uint16_t b;
};

static_assert(sizeof(Pixel15) == 8, "Pixel15 is four packed 16-bit values");

} // namespace ImageLib
