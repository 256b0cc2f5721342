#include "imagelib/Quantizers.h"

namespace ImageLib
{
namespace Quantizers
{

void BuildPalette(OctreeQuantEngine& engine, Surface<Pixel32> const& image, unsigned ncolors)
{
    Surface<Pixel8> copy = ToPixel8(image);
    engine.work(reinterpret_cast<unsigned char const*>(copy.Data()), copy.Width(), copy.Height(), ncolors);
}

} // namespace Quantizers
} // namespace ImageLib
