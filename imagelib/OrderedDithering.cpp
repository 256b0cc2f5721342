/*
 * Defines the Bayer threshold maps as float pixels and wraps each map in a non-owning surface. The
 * ordered-dithering road then tiles a map over the image by masking coordinates.
 */
#include "imagelib/OrderedDithering.h"

namespace ImageLib
{
namespace Dither
{

namespace
{

// Returns one threshold, k / divisor, in all four lanes, so the threshold reaches every channel
// and alpha alike. For example, T(9, 17) gives about 0.529 in every lane.
constexpr Pixel32 T(float k, float divisor)
{
    return Pixel32(k / divisor, k / divisor, k / divisor, k / divisor);
}

// clang-format off
Pixel32 s_Bayer2x2Kernelf[2 * 2] = {
    T(1, 4), T(3, 4),
    T(4, 4), T(2, 4),
};

// Entries 1..9 over 10 keep every threshold strictly between 0 and 1. The 4x4 map (over 17) and
// the 8x8 map (over 65) follow the same pattern, while the 2x2 map's T(4, 4) reaches 1.0.
Pixel32 s_Bayer3x3Kernelf[3 * 3] = {
    T(3, 10), T(7, 10), T(4, 10),
    T(6, 10), T(1, 10), T(9, 10),
    T(2, 10), T(8, 10), T(5, 10),
};

Pixel32 s_Bayer4x4Kernelf[4 * 4] = {
    T(1, 17),  T(9, 17),  T(3, 17),  T(11, 17),
    T(13, 17), T(5, 17),  T(15, 17), T(7, 17),
    T(4, 17),  T(12, 17), T(2, 17),  T(10, 17),
    T(16, 17), T(8, 17),  T(14, 17), T(6, 17),
};

Pixel32 s_Bayer8x8Kernelf[8 * 8] = {
    T(1, 65),  T(33, 65), T(9, 65),  T(41, 65), T(3, 65),  T(35, 65), T(11, 65), T(43, 65),
    T(49, 65), T(17, 65), T(57, 65), T(25, 65), T(51, 65), T(19, 65), T(59, 65), T(27, 65),
    T(13, 65), T(45, 65), T(5, 65),  T(37, 65), T(15, 65), T(47, 65), T(7, 65),  T(39, 65),
    T(61, 65), T(29, 65), T(53, 65), T(21, 65), T(63, 65), T(31, 65), T(55, 65), T(23, 65),
    T(4, 65),  T(36, 65), T(12, 65), T(44, 65), T(2, 65),  T(34, 65), T(10, 65), T(42, 65),
    T(52, 65), T(20, 65), T(60, 65), T(28, 65), T(50, 65), T(18, 65), T(58, 65), T(26, 65),
    T(16, 65), T(48, 65), T(8, 65),  T(40, 65), T(14, 65), T(46, 65), T(6, 65),  T(38, 65),
    T(64, 65), T(32, 65), T(56, 65), T(24, 65), T(62, 65), T(30, 65), T(54, 65), T(22, 65),
};
// clang-format on

} // namespace

// Stride is side × 16 bytes because one Pixel32 is 16 bytes, so rows are tightly packed over the
// static arrays.
Surface<Pixel32> const Bayer2x2Kernel(2, 2, s_Bayer2x2Kernelf, 2 * 16);
Surface<Pixel32> const Bayer3x3Kernel(3, 3, s_Bayer3x3Kernelf, 3 * 16);
Surface<Pixel32> const Bayer4x4Kernel(4, 4, s_Bayer4x4Kernelf, 4 * 16);
Surface<Pixel32> const Bayer8x8Kernel(8, 8, s_Bayer8x8Kernelf, 8 * 16);

} // namespace Dither
} // namespace ImageLib
