#include "imagelib/Surface.h"

#include <cmath>

namespace ImageLib
{

namespace
{

#if defined(__SSE2__)
// Clamping in float before the conversion keeps huge values and infinities at 255 (the integer
// conversion alone would turn them into its out-of-range pattern); max with 0 first also maps NaN
// to 0, since the SSE max returns its second operand for NaN. The conversion rounds halves to even
// under the default rounding mode.
inline uint32_t PackPixel8(__m128 lanes)
{
    __m128 scaled = _mm_mul_ps(lanes, _mm_set1_ps(255.0f));
    __m128 clamped = _mm_min_ps(_mm_max_ps(scaled, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    __m128 rgba = _mm_shuffle_ps(clamped, clamped, _MM_SHUFFLE(0, 3, 2, 1));
    __m128i words = _mm_cvtps_epi32(rgba);
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
    return uint32_t(_mm_cvtsi128_si32(bytes));
}
#else
inline uint8_t ToByte(float lane)
{
    float scaled = lane * 255.0f;
    if (!(scaled > 0.0f))
        return 0; // negative, zero or NaN
    if (scaled >= 255.0f)
        return 255;
    return uint8_t(std::nearbyint(scaled));
}
#endif

} // namespace

Pixel8 ToPixel8(Pixel32 p)
{
    Pixel8 out;
#if defined(__SSE2__)
    uint32_t packed = PackPixel8((__m128)p.v);
    static_assert(sizeof(out) == sizeof(packed), "Pixel8 packs into 32 bits");
    __builtin_memcpy(&out, &packed, sizeof(out));
#else
    out.r = ToByte(p.v[1]);
    out.g = ToByte(p.v[2]);
    out.b = ToByte(p.v[3]);
    out.a = ToByte(p.v[0]);
#endif
    return out;
}

Surface<Pixel8> ToPixel8(Surface<Pixel32> const& image)
{
    Surface<Pixel8> out(image.Width(), image.Height());
    for (uint32_t y = 0; y < image.Height(); ++y)
    {
        Pixel32 const* src = image.Row(y);
        Pixel8* dst = out.Row(y);
        for (uint32_t x = 0; x < image.Width(); ++x)
            dst[x] = ToPixel8(src[x]);
    }
    return out;
}

} // namespace ImageLib
