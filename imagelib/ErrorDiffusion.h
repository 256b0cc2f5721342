#pragma once

#include "imagelib/Quantizers.h"
#include "imagelib/Surface.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace ImageLib
{
namespace Dither
{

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

// The applied entries of a kernel, read once per call, with where each one lands relative to the
// pixel being processed in an image of the given row stride.
class DiffusionTaps
{
public:
    struct Tap
    {
        Pixel32 weight;
        int32_t dx;       // columns right of the origin (left in a mirrored row)
        uint32_t dy;      // rows below
        int64_t forward;  // byte offset of the target in a left-to-right row
        int64_t mirrored; // byte offset of the target in a mirrored row
    };

    DiffusionTaps(Surface<Pixel32> const& kernel, uint64_t rowStride);

    uint32_t Count() const
    {
        return uint32_t(m_Taps.size());
    }
    Tap const& operator[](uint32_t i) const
    {
        return m_Taps[i];
    }
    // Taps that reach at most rowsBelow rows below the current one.
    uint32_t CountWithin(uint32_t rowsBelow) const;
    // How far any tap reaches sideways from the origin, in either direction.
    int32_t Reach() const
    {
        return m_Reach;
    }

private:
    std::vector<Tap> m_Taps;
    int32_t m_Reach = 0;
};

namespace Detail
{

// Quantises pixel x of a row and spreads its error. kChecked is false where every tap lands
// inside the row; elsewhere the shares that fall outside the image are dropped.
template <bool kMirrored, bool kChecked, class Picker>
inline void DiffusePixel(Picker const& picker, DiffusionTaps::Tap const* taps, uint32_t active, Pixel32* row, int32_t x,
                         int32_t width)
{
    Pixel32* const pixel = row + x;
    Pixel32 const old = *pixel;
    Pixel32 const chosen = picker.Pick(old);
    *pixel = chosen;
    Pixel32 const error = old - chosen;
    unsigned char* const base = reinterpret_cast<unsigned char*>(pixel);
    for (uint32_t i = 0; i < active; ++i)
    {
        DiffusionTaps::Tap const& tap = taps[i];
        if (kChecked)
        {
            int32_t const tx = kMirrored ? x - tap.dx : x + tap.dx;
            if (tx < 0 || tx >= width)
                continue;
        }
        Pixel32& target = *reinterpret_cast<Pixel32*>(base + (kMirrored ? tap.mirrored : tap.forward));
        target += tap.weight * error;
    }
}

template <bool kMirrored, class Picker>
inline void DiffuseRow(Picker const& picker, DiffusionTaps::Tap const* taps, uint32_t active, Pixel32* row,
                       int32_t width, int32_t reach)
{
    // Columns in which no tap can leave the row; the edges outside them are checked.
    int32_t const safeFrom = reach < width ? reach : width;
    int32_t const safeTo = width - reach > safeFrom ? width - reach : safeFrom;
    if (!kMirrored)
    {
        for (int32_t x = 0; x < safeFrom; ++x)
            DiffusePixel<false, true>(picker, taps, active, row, x, width);
        for (int32_t x = safeFrom; x < safeTo; ++x)
            DiffusePixel<false, false>(picker, taps, active, row, x, width);
        for (int32_t x = safeTo; x < width; ++x)
            DiffusePixel<false, true>(picker, taps, active, row, x, width);
    }
    else
    {
        for (int32_t x = width - 1; x >= safeTo; --x)
            DiffusePixel<true, true>(picker, taps, active, row, x, width);
        for (int32_t x = safeTo - 1; x >= safeFrom; --x)
            DiffusePixel<true, false>(picker, taps, active, row, x, width);
        for (int32_t x = safeFrom - 1; x >= 0; --x)
            DiffusePixel<true, true>(picker, taps, active, row, x, width);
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
    DiffusionTaps const taps(kernel, image.RowStride());
    int32_t const width = int32_t(image.Width());
    uint32_t const height = image.Height();
    for (uint32_t y = 0; y < height; ++y)
    {
        Pixel32* row = image.Row(y);
        uint32_t const active = taps.CountWithin(height - 1 - y);
        DiffusionTaps::Tap const* first = active > 0 ? &taps[0] : nullptr;
        if (serpentine && (y & 1) != 0)
            Detail::DiffuseRow<true>(picker, first, active, row, width, taps.Reach());
        else
            Detail::DiffuseRow<false>(picker, first, active, row, width, taps.Reach());
    }
}

} // namespace Dither
} // namespace ImageLib
