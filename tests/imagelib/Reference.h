#pragma once

// A deliberately plain, one-lane-at-a-time statement of the quantisation rules, used to check the
// library's vectorised roads bit for bit on images too large to work out by hand.

#include "imagelib/Pixel32.h"
#include "imagelib/Surface.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace Reference
{

using ImageLib::Pixel32;
using ImageLib::Surface;
using Pick = std::function<Pixel32(Pixel32)>;

Pixel32 Nearest(Pixel32 const* entries, uint32_t count, Pixel32 v);
Pixel32 BitmapPick(float threshold, Pixel32 v);

// Candidate picking for each kind of quantiser; the octree one builds its palette from image first.
Pick ForPalette(Pixel32 const* entries, uint32_t count);
Pick ForOctree(Surface<Pixel32> const& image, unsigned n, std::vector<Pixel32>& storage);

void Process(Surface<Pixel32>& image, Pick const& pick);
void ErrorDiffusion(Surface<Pixel32>& image, Surface<Pixel32> const& kernel, Pick const& pick, bool serpentine);
void Ordered(Surface<Pixel32>& image, Surface<Pixel32> const& kernel, Pick const& pick, float spread);
void OrderedBitmap(Surface<Pixel32>& image, Surface<Pixel32> const& kernel, float threshold);

// The octree palette as the engine should build it, without any shortcut.
std::vector<Pixel32> OctreePalette(uint8_t const* rgba, unsigned width, unsigned height, unsigned ncolors);

} // namespace Reference

namespace Fixtures
{

using ImageLib::Pixel32;
using ImageLib::Surface;

// A deterministic image with smooth gradients, noise, values a little outside 0..1 and some
// repeated colours, in an owning surface.
Surface<Pixel32> NoisyImage(uint32_t width, uint32_t height, uint32_t seed, float lo = -0.1f, float hi = 1.1f);
Surface<Pixel32> Filled(uint32_t width, uint32_t height, Pixel32 value);
Surface<Pixel32> Copy(Surface<Pixel32> const& image);

// Lanes equal bit for bit, or both NaN. Returns an empty string when the images match, otherwise
// a description of the first difference.
std::string Compare(Surface<Pixel32> const& expected, Surface<Pixel32> const& actual);
bool SameBits(Pixel32 a, Pixel32 b);
std::string Describe(Pixel32 p);

} // namespace Fixtures
