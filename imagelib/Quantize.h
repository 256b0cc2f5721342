#pragma once

#include "imagelib/Pixel32.h"
#include "imagelib/Surface.h"

#include <cstdint>

namespace ImageLib
{

// How Quantize reaches its colours. The values in between (1, 11) and any other value select
// nothing.
enum class DitheringMode : int32_t
{
    NoDither = 0,
    FloydSteinberg = 2,
    JarvisJudice = 3,
    Stucki = 4,
    Atkinson = 5,
    Burkes = 6,
    Sierra = 7,
    Sierra2 = 8,
    Sierra3 = 9,
    StevensonArce = 10,
    Bayer2x2 = 12,
    Bayer4x4 = 13,
    Bayer8x8 = 14,
};

// Reduces the image in place. colours chooses the quantiser: 1 the bitmap threshold (value),
// 2..7 an octree palette of 8..256 colours built from the image, 9..21 hardware palette
// colours - 8; palette, when not null, overrides colours with the caller's colours (at most 256,
// ended by the first entry whose alpha is exactly -1.0). mode chooses the road. value is the
// bitmap threshold, or the spread of ordered dithering for the other quantisers; serpentine makes
// error diffusion run odd rows right to left. Combinations that name no quantiser or no road
// leave the image untouched. Rows of the image must start on 16-byte boundaries.
//
// Only one octree quantisation may run at a time in the process (the octree node pool is shared).
// A failed allocation while building an octree palette throws before any pixel is written.
void Quantize(Surface<Pixel32>& image, unsigned colours, DitheringMode mode, float value, bool serpentine,
              Pixel32* palette);

} // namespace ImageLib
