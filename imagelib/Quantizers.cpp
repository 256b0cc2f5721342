#include "imagelib/Quantizers.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace ImageLib
{
namespace Quantizers
{

void BuildPalette(OctreeQuantEngine& engine, Surface<Pixel32> const& image, unsigned ncolors)
{
    // The tree counts pixels in 32 bits: a larger image is refused as memory it cannot have.
    if (uint64_t(image.Width()) * image.Height() > UINT32_MAX)
        throw std::bad_alloc();
    // The engine reads the 8-bit copy a piece at a time, so the copy never takes more than a piece.
    constexpr uint32_t kPiece = 1024;
    Pixel8 piece[kPiece];
    engine.Begin();
    for (uint32_t y = 0; y < image.Height(); ++y)
    {
        Pixel32 const* source = image.Row(y);
        for (uint32_t x = 0; x < image.Width(); x += kPiece)
        {
            uint32_t const n = std::min(kPiece, image.Width() - x);
            for (uint32_t i = 0; i < n; ++i)
                piece[i] = ToPixel8(source[x + i]);
            engine.Add(reinterpret_cast<unsigned char const*>(piece), n);
        }
    }
    engine.Finish(ncolors);
}

} // namespace Quantizers
} // namespace ImageLib
