#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Four-lane float and integer vectors. The compiler's vector extension maps them onto SSE on
// x86-64 and onto NEON on arm64, so the same code serves both deliverables; the few operations
// that the extension cannot express in one instruction fall back to plain vector code.
namespace ImageLib {

typedef float Vec4f __attribute__((vector_size(16)));
typedef int32_t Vec4i __attribute__((vector_size(16)));

namespace Simd {

inline Vec4f Splat(float v)
{
    return Vec4f{v, v, v, v};
}

inline Vec4i SplatInt(int32_t v)
{
    return Vec4i{v, v, v, v};
}

inline Vec4f Lane0(Vec4f v) { return Splat(v[0]); }

// Bitwise selection: lanes of a where mask is all ones, of b where it is zero.
inline Vec4f Select(Vec4i mask, Vec4f a, Vec4f b)
{
    return (Vec4f)((mask & (Vec4i)a) | (~mask & (Vec4i)b));
}

inline Vec4i Select(Vec4i mask, Vec4i a, Vec4i b)
{
    return (mask & a) | (~mask & b);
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

// Bit mask of the lanes that are all ones, lane 0 in bit 0.
inline int MoveMask(Vec4i mask)
{
#if defined(__SSE2__)
    return _mm_movemask_ps((__m128)mask);
#else
    return (mask[0] & 1) | (mask[1] & 2) | (mask[2] & 4) | (mask[3] & 8);
#endif
}

} // namespace Simd
} // namespace ImageLib
