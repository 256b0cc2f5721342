/*
 * Defines the error-diffusion kernels as weight tables, each entry carrying the same fraction in
 * all four lanes, wrapped as surfaces. It also turns a kernel into the taps that ErrorDiffusion
 * applies. DiffusionTaps finds the origin in row 0 and records each positive entry after it and
 * each positive entry of later rows. For each tap it stores the offset and the byte offsets for
 * forward and mirrored rows, and it keeps the widest sideways reach. CountWithin lets rows near
 * the bottom use only the taps that land inside the image.
 */
#include "imagelib/ErrorDiffusion.h"

#include <algorithm>
#include <cstdlib>

namespace ImageLib
{
namespace Dither
{

namespace
{

// Numerators k of a kernel row become the floats nearest to k / divisor in every lane.
constexpr Pixel32 W(float k, float divisor)
{
    return Pixel32(k / divisor, k / divisor, k / divisor, k / divisor);
}

// clang-format off
Pixel32 s_FloydSteinbergKernelf[3 * 2] = {
    W(0, 16), W(1, 16), W(7, 16),
    W(3, 16), W(5, 16), W(1, 16),
};

Pixel32 s_JarvisJudiceKernelf[5 * 3] = {
    W(0, 48), W(0, 48), W(1, 48), W(7, 48), W(5, 48),
    W(3, 48), W(5, 48), W(7, 48), W(5, 48), W(3, 48),
    W(1, 48), W(3, 48), W(5, 48), W(3, 48), W(1, 48),
};

Pixel32 s_StuckiKernelf[5 * 3] = {
    W(0, 42), W(0, 42), W(1, 42), W(8, 42), W(4, 42),
    W(2, 42), W(4, 42), W(8, 42), W(4, 42), W(2, 42),
    W(1, 42), W(2, 42), W(4, 42), W(2, 42), W(1, 42),
};

Pixel32 s_AtkinsonKernelf[4 * 3] = {
    W(0, 8), W(1, 8), W(1, 8), W(1, 8),
    W(1, 8), W(1, 8), W(1, 8), W(0, 8),
    W(0, 8), W(1, 8), W(0, 8), W(0, 8),
};

Pixel32 s_BurkesKernelf[5 * 2] = {
    W(0, 32), W(0, 32), W(1, 32), W(8, 32), W(4, 32),
    W(2, 32), W(4, 32), W(8, 32), W(4, 32), W(2, 32),
};

Pixel32 s_SierraKernelf[5 * 3] = {
    W(0, 32), W(0, 32), W(1, 32), W(5, 32), W(3, 32),
    W(2, 32), W(4, 32), W(5, 32), W(4, 32), W(2, 32),
    W(0, 32), W(2, 32), W(3, 32), W(2, 32), W(0, 32),
};

Pixel32 s_Sierra2Kernelf[5 * 2] = {
    W(0, 16), W(0, 16), W(1, 16), W(4, 16), W(3, 16),
    W(1, 16), W(2, 16), W(3, 16), W(2, 16), W(1, 16),
};

Pixel32 s_Sierra3Kernelf[3 * 2] = {
    W(0, 4), W(1, 4), W(2, 4),
    W(1, 4), W(1, 4), W(0, 4),
};

Pixel32 s_StevensonArceKernelf[7 * 4] = {
    W(0, 200),  W(0, 200),  W(0, 200),  W(1, 200),  W(0, 200),  W(32, 200), W(0, 200),
    W(12, 200), W(0, 200),  W(26, 200), W(0, 200),  W(30, 200), W(0, 200),  W(16, 200),
    W(0, 200),  W(12, 200), W(0, 200),  W(26, 200), W(0, 200),  W(12, 200), W(0, 200),
    W(5, 200),  W(0, 200),  W(12, 200), W(0, 200),  W(12, 200), W(0, 200),  W(5, 200),
};
// clang-format on

} // namespace

// The last argument is the kernel's row stride in bytes, 16 per entry, the same pixel size the tap
// byte offsets below assume.
Surface<Pixel32> const FloydSteinbergKernel(3, 2, s_FloydSteinbergKernelf, 3 * 16);
Surface<Pixel32> const JarvisJudiceKernel(5, 3, s_JarvisJudiceKernelf, 5 * 16);
Surface<Pixel32> const StuckiKernel(5, 3, s_StuckiKernelf, 5 * 16);
Surface<Pixel32> const AtkinsonKernel(4, 3, s_AtkinsonKernelf, 4 * 16);
Surface<Pixel32> const BurkesKernel(5, 2, s_BurkesKernelf, 5 * 16);
Surface<Pixel32> const SierraKernel(5, 3, s_SierraKernelf, 5 * 16);
Surface<Pixel32> const Sierra2Kernel(5, 2, s_Sierra2Kernelf, 5 * 16);
Surface<Pixel32> const Sierra3Kernel(3, 2, s_Sierra3Kernelf, 3 * 16);
Surface<Pixel32> const StevensonArceKernel(7, 4, s_StevensonArceKernelf, 7 * 16);

DiffusionTaps::DiffusionTaps(Surface<Pixel32> const& kernel, uint64_t rowStride)
{
    uint32_t const width = kernel.Width();
    // If row 0 has no positive entry, origin stays at width, so no tap of row 0 is recorded and
    // later rows get dx counted from one column past the end.
    uint32_t origin = width;
    if (kernel.Height() > 0)
    {
        Pixel32 const* row0 = kernel.Row(0);
        for (uint32_t kx = 0; kx < width; ++kx)
        {
            // All lanes hold the same weight, so testing red here and alpha below picks the same
            // entries.
            if (row0[kx].Red() > 0.0f)
            {
                origin = kx;
                break;
            }
        }
    }
    // Row by row, as the weights are laid out; the order of taps within one pixel does not
    // matter, since each tap adds into a different pixel.
    for (uint32_t ky = 0; ky < kernel.Height(); ++ky)
    {
        Pixel32 const* row = kernel.Row(ky);
        // Floyd-Steinberg: the origin is column 1 of row 0, and the taps are 7/16 at dx 1, then
        // 3/16, 5/16 and 1/16 at dx -1, 0 and 1 in row 1, giving a reach of 1.
        for (uint32_t kx = ky == 0 ? origin + 1 : 0; kx < width; ++kx)
        {
            if (!(row[kx].Alpha() > 0.0f))
                continue;
            int32_t const dx = int32_t(kx) - int32_t(origin);
            int64_t const down = int64_t(ky) * int64_t(rowStride);
            // With a row stride of 4096 bytes, a tap at dx 1, dy 1 gets forward offset 4112 and
            // mirrored offset 4080.
            m_Taps.push_back(Tap{row[kx], dx, ky, down + int64_t(dx) * 16, down - int64_t(dx) * 16});
            m_Reach = std::max(m_Reach, std::abs(dx));
        }
    }
}

uint32_t DiffusionTaps::CountWithin(uint32_t rowsBelow) const
{
    // Taps are in row order, so the ones that fit form a prefix.
    uint32_t n = 0;
    // On the last row rowsBelow is 0, so only the taps of kernel row 0 are counted.
    while (n < m_Taps.size() && m_Taps[n].dy <= rowsBelow)
        ++n;
    return n;
}

} // namespace Dither
} // namespace ImageLib
