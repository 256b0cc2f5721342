/*
 * Defines the shared constant pixels and the luma weighting.
 */
#include "imagelib/Pixel32.h"

namespace ImageLib
{

namespace
{

// The vector cast keeps the bit pattern, so -1 gives a lane with all bits set.
Pixel32 MaskOf(int32_t alpha, int32_t colour)
{
    return Pixel32((Vec4f)Vec4i{alpha, colour, colour, colour});
}

} // namespace

Pixel32 Pixel32::one(1.0f, 1.0f, 1.0f, 1.0f);
Pixel32 Pixel32::zero(0.0f, 0.0f, 0.0f, 0.0f);
Pixel32 Pixel32::alpha_zero(1.0f, 0.0f, 0.0f, 0.0f);
Pixel32 Pixel32::color_mask = MaskOf(0, -1);
Pixel32 Pixel32::alpha_mask = MaskOf(-1, 0);

float Pixel32::luma() const
{
    // Alpha's weight is 0, so alpha never affects luma.
    static const Pixel32 objective(0.0f, 0.2126f, 0.7152f, 0.0722f);
    Vec4f p = v * objective.v;
    return (p[0] + p[1]) + (p[2] + p[3]);
}

} // namespace ImageLib
