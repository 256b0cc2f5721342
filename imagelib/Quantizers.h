#pragma once

#include "imagelib/NearestColour.h"
#include "imagelib/OctreeQuantEngine.h"
#include "imagelib/Palettes.h"
#include "imagelib/Surface.h"

#include <cstdint>
#include <type_traits>

namespace ImageLib
{
namespace Quantizers
{

// Opaque white when the red lane is above the threshold, opaque black otherwise (NaN included).
struct Bitmap
{
    float threshold;
};

// A palette of N colours built from the image being quantised, before any pixel changes. The
// engine is not copyable: roads take quantisers by reference.
template <unsigned N>
struct OctreeQuant
{
    static_assert(N == 8 || N == 16 || N == 32 || N == 64 || N == 128 || N == 256, "octree sizes");
    OctreeQuantEngine engine;
};

// Hardware palette N (HWPalette 1..13).
template <int N>
struct PaletteQuant
{
    static_assert(N >= 1 && N <= 13, "hardware palettes are numbered 1 to 13");
};

// The first count entries of the caller's palette (not owned).
struct CustomPaletteQuant
{
    Pixel32 const* palette;
    uint32_t count;
};

// Builds the quantiser's palette from the image as it is now: its 8-bit copy (ToPixel8) goes
// through the engine with ncolors entries, a piece at a time. An image of more than 2^32 - 1
// pixels, which the tree cannot count, raises std::bad_alloc before anything is read.
void BuildPalette(OctreeQuantEngine& engine, Surface<Pixel32> const& image, unsigned ncolors);

// A quantiser made ready for one call: Pick gives the colour that replaces a value.
class BitmapPicker
{
public:
    explicit BitmapPicker(float threshold) : m_Threshold(threshold) {}

    Pixel32 Pick(Pixel32 v) const
    {
        return v.Red() > m_Threshold ? Pixel32::one : Pixel32::alpha_zero;
    }

private:
    float m_Threshold;
};

class PalettePicker
{
public:
    PalettePicker(Pixel32 const* entries, uint32_t count) : m_Nearest(entries, count) {}

    __attribute__((always_inline)) Pixel32 Pick(Pixel32 v) const
    {
        return m_Nearest.Nearest(v);
    }

private:
    NearestColour m_Nearest;
};

// The candidate set of each quantiser, prepared once per call. The roads call Prepare unqualified,
// so a quantiser type of another namespace can bring its own overload returning anything with a
// Pick(Pixel32) const member; the tests use that to watch the roads at work.
inline BitmapPicker Prepare(Bitmap const& q, Surface<Pixel32> const&)
{
    return BitmapPicker(q.threshold);
}

template <unsigned N>
PalettePicker Prepare(OctreeQuant<N>& q, Surface<Pixel32> const& image)
{
    BuildPalette(q.engine, image, N);
    return PalettePicker(q.engine.Palette(), N);
}

template <int N>
PalettePicker Prepare(PaletteQuant<N> const&, Surface<Pixel32> const&)
{
    return PalettePicker(GetPalette(HWPalette(N)), GetPaletteLen(HWPalette(N)));
}

inline PalettePicker Prepare(CustomPaletteQuant const& q, Surface<Pixel32> const&)
{
    return PalettePicker(q.palette, q.count);
}

// Replaces every pixel by its quantiser colour, without dithering.
template <class P, class Q>
void Process(Surface<P>& image, Q&& quantiser)
{
    static_assert(std::is_same<P, Pixel32>::value, "quantisation works on float pixels");
    auto const picker = Prepare(quantiser, image);
    uint32_t const width = image.Width();
    for (uint32_t y = 0; y < image.Height(); ++y)
    {
        Pixel32* row = image.Row(y);
        for (uint32_t x = 0; x < width; ++x)
            row[x] = picker.Pick(row[x]);
    }
}

} // namespace Quantizers
} // namespace ImageLib
