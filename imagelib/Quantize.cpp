/*
 * Turns the colour count, the dithering mode and the optional palette into one quantiser type and
 * one road, then runs that road over the image. Each quantiser is a distinct compile-time type, so
 * every colour count needs its own case. An unusable combination returns before any pixel changes.
 */
#include "imagelib/Quantize.h"

#include "imagelib/ErrorDiffusion.h"
#include "imagelib/OrderedDithering.h"
#include "imagelib/Quantizers.h"

namespace ImageLib
{

namespace
{

enum class Road
{
    Plain,
    Diffusion,
    Ordered,
};

// Holds the arguments every road shares. Plain never reads the kernel, and RoadFor admits
// diffusion and ordered modes only where KernelFor gives a non-null kernel.
struct Request
{
    Surface<Pixel32>& image;
    Surface<Pixel32> const* kernel;
    Road road;
    float value;
    bool serpentine;
};

template <class Q>
void Run(Request const& r, Q& quantiser)
{
    switch (r.road)
    {
    case Road::Plain: Quantizers::Process(r.image, quantiser); break;
    case Road::Diffusion: Dither::ErrorDiffusion(r.image, *r.kernel, quantiser, r.serpentine); break;
    case Road::Ordered: Dither::Ordered(r.image, *r.kernel, quantiser, r.value); break;
    }
}

template <unsigned N>
void RunOctree(Request const& r)
{
    // Destroyed on the way out, by return or by exception, which frees the node pool.
    Quantizers::OctreeQuant<N> quantiser;
    Run(r, quantiser);
}

template <int N>
void RunPalette(Request const& r)
{
    Quantizers::PaletteQuant<N> quantiser;
    Run(r, quantiser);
}

Surface<Pixel32> const* KernelFor(DitheringMode mode)
{
    switch (mode)
    {
    case DitheringMode::FloydSteinberg: return &Dither::FloydSteinbergKernel;
    case DitheringMode::JarvisJudice: return &Dither::JarvisJudiceKernel;
    case DitheringMode::Stucki: return &Dither::StuckiKernel;
    case DitheringMode::Atkinson: return &Dither::AtkinsonKernel;
    case DitheringMode::Burkes: return &Dither::BurkesKernel;
    case DitheringMode::Sierra: return &Dither::SierraKernel;
    case DitheringMode::Sierra2: return &Dither::Sierra2Kernel;
    case DitheringMode::Sierra3: return &Dither::Sierra3Kernel;
    case DitheringMode::StevensonArce: return &Dither::StevensonArceKernel;
    case DitheringMode::Bayer2x2: return &Dither::Bayer2x2Kernel;
    case DitheringMode::Bayer4x4: return &Dither::Bayer4x4Kernel;
    case DitheringMode::Bayer8x8: return &Dither::Bayer8x8Kernel;
    default: return nullptr;
    }
}

// Leaves road unset and returns false for 1, 11 and any value outside 0..14. For example, mode 13
// gives Ordered.
bool RoadFor(DitheringMode mode, Road& road)
{
    int32_t const m = int32_t(mode);
    if (m == 0)
        road = Road::Plain;
    else if (m >= 2 && m <= 10)
        road = Road::Diffusion;
    else if (m >= 12 && m <= 14)
        road = Road::Ordered;
    else
        return false;
    return true;
}

// This slot lies one past the last hardware palette case (20) and is used only for a caller's
// palette.
constexpr uint32_t kCustomIndex = 21;

} // namespace

void Quantize(Surface<Pixel32>& image, unsigned colours, DitheringMode mode, float value, bool serpentine,
              Pixel32* palette)
{
    Surface<Pixel32> const* kernel = KernelFor(mode);
    // The index is colours - 1: colours 1 gives 0 (bitmap), 2 gives 1 (an 8-colour octree) and 9
    // gives 8 (hardware palette 1). Colours 0 wraps to UINT32_MAX, which the range check refuses.
    uint32_t const index = palette != nullptr ? kCustomIndex : uint32_t(colours) - 1u;
    // Without this check, colours 22 and no palette would reach the custom case and read through a
    // null pointer.
    if (palette == nullptr && index == kCustomIndex)
        return;
    Road road;
    if (!RoadFor(mode, road))
        return;
    // Index 7 (colours 8) names no quantiser.
    if (index > kCustomIndex || index == 7)
        return;

    Request const r{image, kernel, road, value, serpentine};
    switch (index)
    {
    case 0:
    {
        Quantizers::Bitmap quantiser{value};
        Run(r, quantiser);
        return;
    }
    // Octree sizes double with each index, from 8 at index 1 up to 256 at index 6.
    case 1: RunOctree<8>(r); return;
    case 2: RunOctree<16>(r); return;
    case 3: RunOctree<32>(r); return;
    case 4: RunOctree<64>(r); return;
    case 5: RunOctree<128>(r); return;
    case 6: RunOctree<256>(r); return;
    // The hardware palette number is index - 7, so colours 9 picks palette 1 and colours 21 picks
    // palette 13.
    case 8: RunPalette<1>(r); return;
    case 9: RunPalette<2>(r); return;
    case 10: RunPalette<3>(r); return;
    case 11: RunPalette<4>(r); return;
    case 12: RunPalette<5>(r); return;
    case 13: RunPalette<6>(r); return;
    case 14: RunPalette<7>(r); return;
    case 15: RunPalette<8>(r); return;
    case 16: RunPalette<9>(r); return;
    case 17: RunPalette<10>(r); return;
    case 18: RunPalette<11>(r); return;
    case 19: RunPalette<12>(r); return;
    case 20: RunPalette<13>(r); return;
    case kCustomIndex:
    {
        // The caller's list ends at the first alpha of exactly -1.0, or after 256 entries.
        uint32_t count = 0;
        while (count < 256 && palette[count].Alpha() != -1.0f)
            ++count;
        // An alpha of -1.0 in entry 0 gives count 0, which is passed on unchanged.
        Quantizers::CustomPaletteQuant quantiser{palette, count};
        Run(r, quantiser);
        return;
    }
    default: return;
    }
}

} // namespace ImageLib
