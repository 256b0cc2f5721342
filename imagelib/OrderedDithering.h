#pragma once

#include "imagelib/Quantizers.h"
#include "imagelib/Surface.h"

#include <cstdint>
#include <type_traits>

namespace ImageLib
{
namespace Dither
{

// Bayer threshold maps; every lane of an entry holds the same threshold. The 3x3 map is kept for
// completeness: its side is not a power of two, so the lookup masks cannot tile it, and no mode
// selects it.
extern Surface<Pixel32> const Bayer2x2Kernel;
extern Surface<Pixel32> const Bayer3x3Kernel;
extern Surface<Pixel32> const Bayer4x4Kernel;
extern Surface<Pixel32> const Bayer8x8Kernel;

// Adds the map's threshold, scaled by spread, to every pixel and replaces the pixel by the
// quantiser's colour for that value. The offset itself is never stored. The Bitmap quantiser
// ignores spread and compares red + 0.2 x threshold with its own threshold.
template <class P, class Q>
void Ordered(Surface<P>& image, Surface<Pixel32> const& kernel, Q&& quantiser, float spread)
{
    static_assert(std::is_same<P, Pixel32>::value, "quantisation works on float pixels");
    using Quantizers::Prepare; // a quantiser type of another namespace brings its own
    auto const picker = Prepare(quantiser, image);
    (void)picker; // the bitmap quantiser tests its threshold below
    uint32_t const maskX = kernel.Width() - 1;
    uint32_t const maskY = kernel.Height() - 1;
    uint32_t const width = image.Width();
    Vec4f const scale = Simd::Splat(spread);
    for (uint32_t y = 0; y < image.Height(); ++y)
    {
        Pixel32* row = image.Row(y);
        Pixel32 const* map = kernel.Row(y & maskY);
        for (uint32_t x = 0; x < width; ++x)
        {
            Pixel32 const threshold = map[x & maskX];
            if constexpr (std::is_same<std::decay_t<Q>, Quantizers::Bitmap>::value)
            {
                float const offset = 0.2f * threshold.Red();
                row[x] = row[x].Red() + offset > quantiser.threshold ? Pixel32::one : Pixel32::alpha_zero;
            }
            else
            {
                row[x] = picker.Pick(Pixel32(threshold.v * scale + row[x].v));
            }
        }
    }
}

} // namespace Dither
} // namespace ImageLib
