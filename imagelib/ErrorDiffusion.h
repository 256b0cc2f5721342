#pragma once

#include "imagelib/Quantizers.h"
#include "imagelib/Surface.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace ImageLib {
namespace Dither {

// Error-diffusion kernels: weight tables wrapped as surfaces. In row 0 the first positive entry
// marks the pixel being processed and is never applied; every other positive entry receives that
// share of the pixel's error.
extern Surface<Pixel32> const FloydSteinbergKernel;
extern Surface<Pixel32> const JarvisJudiceKernel;
extern Surface<Pixel32> const StuckiKernel;
extern Surface<Pixel32> const AtkinsonKernel;
extern Surface<Pixel32> const BurkesKernel;
extern Surface<Pixel32> const SierraKernel;
extern Surface<Pixel32> const Sierra2Kernel;
extern Surface<Pixel32> const Sierra3Kernel;
extern Surface<Pixel32> const StevensonArceKernel;

// The applied entries of a kernel, read once per call.
class DiffusionTaps
{
public:
    struct Tap
    {
        int32_t dx;  // columns right of the origin (left in a mirrored row)
        uint32_t dy; // rows below
        Pixel32 weight;
    };

    explicit DiffusionTaps(Surface<Pixel32> const& kernel);

    uint32_t Count() const { return uint32_t(m_Taps.size()); }
    Tap const& operator[](uint32_t i) const { return m_Taps[i]; }
    // Taps that reach at most rows below the current one, given how many rows are left.
    uint32_t CountWithin(uint32_t rowsBelow) const;
    // How far any tap reaches left and right of the origin.
    int32_t Left() const { return m_Left; }
    int32_t Right() const { return m_Right; }

private:
    std::vector<Tap> m_Taps;
    int32_t m_Left = 0;
    int32_t m_Right = 0;
};

namespace Detail {

// Quantises pixel x of row y and spreads its error. dir is +1 for a left-to-right row and -1 for a
// mirrored one; checked is false when every tap lands inside the row.
template <class Picker, bool kChecked>
inline void DiffusePixel(Picker const& picker, DiffusionTaps const& taps, uint32_t active, Surface<Pixel32>& image,
                         Pixel32* row, uint32_t y, int32_t x, int32_t dir)
{
    Pixel32 const old = row[x];
    Pixel32 const chosen = picker.Pick(old);
    row[x] = chosen;
    Pixel32 const error = old - chosen;
    for (uint32_t i = 0; i < active; ++i) {
        DiffusionTaps::Tap const& tap = taps[i];
        int32_t const tx = x + dir * tap.dx;
        if (kChecked && (tx < 0 || uint32_t(tx) >= image.Width()))
            continue; // shares that fall outside the image are dropped
        image.At(uint32_t(tx), y + tap.dy) += tap.weight * error;
    }
}

} // namespace Detail

// Quantises the image in place, row by row from the top, spreading each pixel's error over the
// pixels not yet processed. With serpentine set, odd rows run right to left with the kernel
// mirrored. Pixel values are never clamped.
template <class P, class Q>
void ErrorDiffusion(Surface<P>& image, Surface<Pixel32> const& kernel, Q&& quantiser, bool serpentine)
{
    static_assert(std::is_same<P, Pixel32>::value, "quantisation works on float pixels");
    using Quantizers::Prepare; // a quantiser type of another namespace brings its own
    auto const picker = Prepare(quantiser, image);
    DiffusionTaps const taps(kernel);
    int32_t const width = int32_t(image.Width());
    uint32_t const height = image.Height();
    // Columns in which no tap can leave the row, in either direction.
    int32_t const safeFrom = taps.Left() > taps.Right() ? taps.Left() : taps.Right();
    int32_t const safeTo = width - safeFrom;
    for (uint32_t y = 0; y < height; ++y) {
        Pixel32* row = image.Row(y);
        uint32_t const active = taps.CountWithin(height - 1 - y);
        bool const mirrored = serpentine && (y & 1) != 0;
        int32_t const dir = mirrored ? -1 : 1;
        int32_t x = mirrored ? width - 1 : 0;
        for (int32_t n = 0; n < width; ++n, x += dir) {
            if (x >= safeFrom && x < safeTo)
                Detail::DiffusePixel<decltype(picker), false>(picker, taps, active, image, row, y, x, dir);
            else
                Detail::DiffusePixel<decltype(picker), true>(picker, taps, active, image, row, y, x, dir);
        }
    }
}

} // namespace Dither
} // namespace ImageLib
