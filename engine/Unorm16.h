#pragma once

#include <cstddef>
#include <cstdint>

// 16-bit channels and the float textures that hold them.
//
// Hosts keep 16-bit channels as 0..32768; the engine works on the full range 0..65535 (widened on
// the way in, narrowed on the way out). OpenGL converts unsigned shorts to and from the float
// textures itself, but some drivers do it one value at a time through a generic path that costs
// more than the rest of a frame. These do the same conversions on the CPU with the driver's exact
// results: v / 65535 on the way in (as the float product v x (1 / 65535)); on the way out, clamped
// to 0..1 (NaN to 0), times 65535, rounded to the nearest integer, ties to even.
//
// The row functions take any alignment and are written for vector code; they run over every
// 16-bit frame.
namespace Unorm16
{

// Host value onto the full range: 0..32768 onto 0..65534 (16384 and 16385 both land on 32768).
inline uint16_t Widen(uint16_t v)
{
    return uint16_t(2u * v - (v > 16384 ? 2u : 0u));
}

// Full range back onto the host's: halved, with the upper half rounded up so 65535 gives 32768.
inline uint16_t Narrow(uint16_t v)
{
    return uint16_t((v >> 1) + (v > 32768 ? 1 : 0));
}

// The widest vector code the processor has is used, chosen when the code first runs; tests narrow
// the choice to check each variant against the driver.
enum class Vectors
{
    Widest,
    Sse2,
    None
};
void UseVectors(Vectors vectors);

// count values from in (2 bytes each), widened, to out.
void WidenRow(void const* in, void* out, size_t count);

// count values (2 bytes each) as the float texture stores them; host values are widened first.
void ToFloats(void const* in, float* out, size_t count, bool widen);

// count floats as a 16-bit read-back gives them (2 bytes each), narrowed for the host if asked.
void FromFloats(float const* in, void* out, size_t count, bool narrow);

} // namespace Unorm16
