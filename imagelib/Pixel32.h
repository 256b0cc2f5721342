#pragma once

#include "imagelib/Simd.h"

namespace ImageLib
{

// The float pixel that all quantisation and dithering works on: lanes alpha, red, green, blue,
// nominally 0..1 each. One pixel is one 16-byte vector, so every operation touches all four
// lanes at once. Nothing here clamps: dithering pushes values outside 0..1 on purpose.
struct alignas(16) Pixel32
{
    Vec4f v;

    Pixel32() = default;
    constexpr Pixel32(float alpha, float red, float green, float blue) : v{alpha, red, green, blue} {}
    constexpr explicit Pixel32(Vec4f lanes) : v(lanes) {}

    float Alpha() const
    {
        return v[0];
    }
    float Red() const
    {
        return v[1];
    }
    float Green() const
    {
        return v[2];
    }
    float Blue() const
    {
        return v[3];
    }
    float Lane(int i) const
    {
        return v[i];
    }
    void SetLane(int i, float value)
    {
        v[i] = value;
    }

    // Rec. 709 luma of the colour lanes, summed as (alpha + red) + (green + blue).
    float luma() const;

    Pixel32 operator+(Pixel32 o) const
    {
        return Pixel32(v + o.v);
    }
    Pixel32 operator-(Pixel32 o) const
    {
        return Pixel32(v - o.v);
    }
    Pixel32 operator*(Pixel32 o) const
    {
        return Pixel32(v * o.v);
    }
    Pixel32& operator+=(Pixel32 o)
    {
        v += o.v;
        return *this;
    }
    Pixel32& operator-=(Pixel32 o)
    {
        v -= o.v;
        return *this;
    }
    Pixel32& operator*=(Pixel32 o)
    {
        v *= o.v;
        return *this;
    }

    // Bitwise operations on the lanes' bit patterns, for use with the two masks below.
    Pixel32 operator&(Pixel32 o) const
    {
        return Pixel32((Vec4f)((Vec4i)v & (Vec4i)o.v));
    }
    Pixel32 operator|(Pixel32 o) const
    {
        return Pixel32((Vec4f)((Vec4i)v | (Vec4i)o.v));
    }

    static Pixel32 one;        // opaque white
    static Pixel32 zero;       // every lane 0
    static Pixel32 alpha_zero; // opaque black
    static Pixel32 color_mask; // all bits set in the colour lanes, none in alpha
    static Pixel32 alpha_mask; // all bits set in alpha, none in the colour lanes
};

static_assert(sizeof(Pixel32) == 16, "a pixel is one 16-byte vector");
static_assert(alignof(Pixel32) == 16, "a pixel is one aligned 16-byte vector");

} // namespace ImageLib
