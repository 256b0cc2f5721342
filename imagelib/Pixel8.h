#pragma once

#include <cstdint>

namespace ImageLib
{

// 8-bit pixel as the octree quantiser reads it: red, green, blue, alpha. Note the order differs
// from Pixel32, whose alpha lane comes first.
struct Pixel8
{
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

static_assert(sizeof(Pixel8) == 4, "Pixel8 is four packed bytes");

} // namespace ImageLib
