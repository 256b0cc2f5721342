#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Four-lane float and integer vectors. The compiler's vector extension maps them onto SSE on
// x86-64 and onto NEON on arm64, so the same code serves both deliverables; the few operations
// that the extension cannot express in one instruction fall back to plain vector code.
namespace ImageLib
{

typedef float Vec4f __attribute__((vector_size(16)));
typedef int32_t Vec4i __attribute__((vector_size(16)));

namespace Simd
{

inline Vec4f Splat(float v)
{
    return Vec4f{v, v, v, v};
}

// Bitwise selection: lanes of a where mask is all ones, of b where it is zero.
inline Vec4f Select(Vec4i mask, Vec4f a, Vec4f b)
{
    return (Vec4f)((mask & (Vec4i)a) | (~mask & (Vec4i)b));
}

// a < b ? a : b per lane; a NaN in a keeps b.
inline Vec4f MinKeep(Vec4f a, Vec4f b)
{
#if defined(__SSE2__)
    return (Vec4f)_mm_min_ps((__m128)a, (__m128)b);
#else
    return Select(a < b, a, b);
#endif
}

// Bit i set when lane i of the mask has its sign bit set (all ones).
inline uint32_t SignBits(Vec4i mask)
{
#if defined(__SSE2__)
    return uint32_t(_mm_movemask_ps((__m128)mask));
#else
    return uint32_t(mask[0] < 0) | uint32_t(mask[1] < 0) << 1 | uint32_t(mask[2] < 0) << 2 | uint32_t(mask[3] < 0) << 3;
#endif
}

// The smallest lane, in every lane (the lanes hold no NaN).
inline Vec4f HorizontalMin(Vec4f v)
{
#if defined(__SSE2__)
    __m128 x = (__m128)v;
    x = _mm_min_ps(x, _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)));
    x = _mm_min_ps(x, _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 3, 2)));
    return (Vec4f)x;
#else
    Vec4f s = __builtin_shufflevector(v, v, 1, 0, 3, 2);
    v = MinKeep(v, s);
    s = __builtin_shufflevector(v, v, 2, 3, 0, 1);
    return MinKeep(v, s);
#endif
}

} // namespace Simd
} // namespace ImageLib
