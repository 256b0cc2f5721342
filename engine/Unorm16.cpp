#include "engine/Unorm16.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QX_UNORM16_SSE2 1
// Twice the width where the processor has it, chosen when the code runs. Not on Windows, where
// GCC's code for 32-byte vectors can assume a stack aligned more than the platform aligns it.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#include <immintrin.h>
#define QX_UNORM16_AVX2 1
#endif
#endif

namespace Unorm16
{

namespace
{

constexpr float kStep = 1.0f / 65535.0f;

Vectors s_Vectors = Vectors::Widest;

bool UseSse2()
{
    return s_Vectors != Vectors::None;
}

uint16_t Load(void const* at, size_t i)
{
    uint16_t v;
    std::memcpy(&v, static_cast<uint8_t const*>(at) + 2 * i, 2);
    return v;
}

void Store(void* at, size_t i, uint16_t v)
{
    std::memcpy(static_cast<uint8_t*>(at) + 2 * i, &v, 2);
}

uint16_t FromFloat(float v)
{
    // NaN fails both tests and becomes 0, as in the driver.
    float const clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    // Adding and taking away 1.5 x 2^23 rounds to the nearest integer, ties to even (the default
    // rounding mode, which the driver's rounding follows as well).
    return uint16_t((clamped * 65535.0f + 12582912.0f) - 12582912.0f);
}

#ifdef QX_UNORM16_SSE2

// Unsigned 16-bit comparison v > limit, from the signed one with both sides' top bit flipped.
__m128i Above(__m128i v, uint16_t limit)
{
    __m128i const flip = _mm_set1_epi16(int16_t(0x8000));
    return _mm_cmpgt_epi16(_mm_xor_si128(v, flip), _mm_set1_epi16(int16_t(limit ^ 0x8000u)));
}

// Eight host values widened: 2v, less 2 above 16384 (the mask is -1 there), in 16-bit lanes so
// that values past the host's range wrap as they do in Widen.
__m128i WidenEight(__m128i v)
{
    __m128i const mask = Above(v, 16384);
    return _mm_add_epi16(_mm_add_epi16(v, v), _mm_add_epi16(mask, mask));
}

// Eight 16-bit values, widened when asked, to eight floats.
void EightToFloats(__m128i v, float* out, bool widen)
{
    if (widen)
        v = WidenEight(v);
    __m128i const zero = _mm_setzero_si128();
    __m128 const step = _mm_set1_ps(kStep);
    _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)), step));
    _mm_storeu_ps(out + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)), step));
}

// Four floats to four rounded values 0..65535 (narrowed when asked) in 32-bit lanes. maxps gives
// its second operand when either is NaN, so NaN becomes 0; cvtps rounds as the current mode does.
__m128i FourFromFloats(float const* in, bool narrow)
{
    __m128 const clamped = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    __m128i v = _mm_cvtps_epi32(_mm_mul_ps(clamped, _mm_set1_ps(65535.0f)));
    if (narrow)
        v = _mm_sub_epi32(_mm_srli_epi32(v, 1), _mm_cmpgt_epi32(v, _mm_set1_epi32(32768)));
    return v;
}

// Two sets of four 32-bit lanes 0..65535 packed into eight 16-bit values: packs saturates signed,
// so the values are moved down by 32768 first and back up after.
__m128i Pack(__m128i low, __m128i high)
{
    __m128i const half = _mm_set1_epi32(32768);
    __m128i const packed = _mm_packs_epi32(_mm_sub_epi32(low, half), _mm_sub_epi32(high, half));
    return _mm_xor_si128(packed, _mm_set1_epi16(int16_t(0x8000)));
}

#endif

#ifdef QX_UNORM16_AVX2

bool HasAvx2()
{
    static bool const has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

bool UseAvx2()
{
    return s_Vectors == Vectors::Widest && HasAvx2();
}

__attribute__((target("avx2"))) size_t ToFloatsAvx2(uint8_t const* in, float* out, size_t count, bool widen)
{
    __m256 const step = _mm256_set1_ps(kStep);
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + 2 * i));
        if (widen)
            v = WidenEight(v);
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(v)), step));
    }
    return i;
}

// Eight floats to eight rounded values 0..65535 in 32-bit lanes, as FourFromFloats.
__attribute__((target("avx2"))) __m256i EightFromFloats(float const* in)
{
    __m256 const clamped = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(in), _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvtps_epi32(_mm256_mul_ps(clamped, _mm256_set1_ps(65535.0f)));
}

__attribute__((target("avx2"))) size_t FromFloatsAvx2(float const* in, uint8_t* out, size_t count, bool narrow)
{
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
    {
        // packus works within each 128-bit half; the permute puts the four quarters back in order.
        __m256i v =
            _mm256_permute4x64_epi64(_mm256_packus_epi32(EightFromFloats(in + i), EightFromFloats(in + i + 8)), 0xD8);
        if (narrow)
        {
            __m256i const flip = _mm256_set1_epi16(int16_t(0x8000));
            __m256i const above =
                _mm256_cmpgt_epi16(_mm256_xor_si256(v, flip), _mm256_set1_epi16(int16_t(32768 ^ 0x8000)));
            v = _mm256_sub_epi16(_mm256_srli_epi16(v, 1), above);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), v);
    }
    return i;
}

#endif

} // namespace

void UseVectors(Vectors vectors)
{
    s_Vectors = vectors;
}

void WidenRow(void const* in, void* out, size_t count)
{
    size_t i = 0;
#ifdef QX_UNORM16_SSE2
    bool const vectors = UseSse2();
    for (; vectors && i + 8 <= count; i += 8)
    {
        __m128i const v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(static_cast<uint8_t const*>(in) + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<uint8_t*>(out) + 2 * i), WidenEight(v));
    }
#endif
    for (; i < count; ++i)
        Store(out, i, Widen(Load(in, i)));
}

void ToFloats(void const* in, float* out, size_t count, bool widen)
{
    size_t i = 0;
#ifdef QX_UNORM16_AVX2
    if (UseAvx2())
        i = ToFloatsAvx2(static_cast<uint8_t const*>(in), out, count, widen);
#endif
#ifdef QX_UNORM16_SSE2
    bool const vectors = UseSse2();
    for (; vectors && i + 8 <= count; i += 8)
        EightToFloats(_mm_loadu_si128(reinterpret_cast<__m128i const*>(static_cast<uint8_t const*>(in) + 2 * i)),
                      out + i, widen);
#endif
    for (; i < count; ++i)
    {
        uint16_t const v = Load(in, i);
        out[i] = float(widen ? Widen(v) : v) * kStep;
    }
}

void FromFloats(float const* in, void* out, size_t count, bool narrow)
{
    size_t i = 0;
#ifdef QX_UNORM16_AVX2
    if (UseAvx2())
        i = FromFloatsAvx2(in, static_cast<uint8_t*>(out), count, narrow);
#endif
#ifdef QX_UNORM16_SSE2
    bool const vectors = UseSse2();
    for (; vectors && i + 8 <= count; i += 8)
    {
        __m128i const packed = Pack(FourFromFloats(in + i, narrow), FourFromFloats(in + i + 4, narrow));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<uint8_t*>(out) + 2 * i), packed);
    }
#endif
    for (; i < count; ++i)
    {
        uint16_t const v = FromFloat(in[i]);
        Store(out, i, narrow ? Narrow(v) : v);
    }
}

} // namespace Unorm16
