#pragma once

#include "imagelib/Pixel15.h"
#include "imagelib/Pixel32.h"
#include "imagelib/Pixel8.h"
#include "imagelib/SurfaceBase.h"

#include <cstddef>
#include <cstdint>

namespace ImageLib
{

template <class T>
struct PixelBits;
template <>
struct PixelBits<Pixel8>
{
    static constexpr uint32_t value = 8;
};
template <>
struct PixelBits<Pixel15>
{
    static constexpr uint32_t value = 16;
};
template <>
struct PixelBits<Pixel32>
{
    static constexpr uint32_t value = 32;
};

// A rectangle of pixels that either owns its buffer or wraps someone else's. Pixel (x, y) lies at
// y row strides plus x pixels from the first pixel. An owning Surface<Pixel32> is tightly packed in
// a 16-byte aligned buffer, so its rows can be loaded as aligned vectors.
template <class T>
class Surface : public SurfaceBase
{
public:
    // No pixels.
    constexpr Surface() = default;

    // Owns a tightly packed, uninitialised buffer of width x height pixels.
    Surface(uint32_t width, uint32_t height)
        : m_Width(width), m_Height(height), m_RowStride(uint64_t(width) * sizeof(T)),
          m_Pixels(new T[size_t(width) * height]), m_Owns(true)
    {
    }

    // Wraps pixels owned elsewhere; a row stride of 0 stands for tightly packed rows.
    constexpr Surface(uint32_t width, uint32_t height, T* pixels, uint64_t rowStride)
        : m_Width(width), m_Height(height), m_RowStride(rowStride != 0 ? rowStride : uint64_t(width) * sizeof(T)),
          m_Pixels(pixels), m_Owns(false)
    {
    }

    ~Surface() override
    {
        if (m_Owns && m_Pixels != nullptr)
            delete[] m_Pixels;
    }

    Surface(Surface const&) = delete;
    Surface& operator=(Surface const&) = delete;

    Surface(Surface&& other) noexcept
        : m_Width(other.m_Width), m_Height(other.m_Height), m_RowStride(other.m_RowStride), m_Pixels(other.m_Pixels),
          m_Owns(other.m_Owns)
    {
        other.m_Pixels = nullptr;
        other.m_Owns = false;
    }

    Surface& operator=(Surface&& other) noexcept
    {
        if (this != &other)
        {
            if (m_Owns && m_Pixels != nullptr)
                delete[] m_Pixels;
            m_Width = other.m_Width;
            m_Height = other.m_Height;
            m_RowStride = other.m_RowStride;
            m_Pixels = other.m_Pixels;
            m_Owns = other.m_Owns;
            other.m_Pixels = nullptr;
            other.m_Owns = false;
        }
        return *this;
    }

    uint32_t Width() const
    {
        return m_Width;
    }
    uint32_t Height() const
    {
        return m_Height;
    }
    uint64_t RowStride() const
    {
        return m_RowStride;
    }
    uint32_t BitsPerChannel() const
    {
        return m_BitsPerChannel;
    }
    bool Owns() const
    {
        return m_Owns;
    }
    T* Data() const
    {
        return m_Pixels;
    }

    T* Row(uint32_t y) const
    {
        return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(m_Pixels) + y * m_RowStride);
    }

    T& At(uint32_t x, uint32_t y) const
    {
        return Row(y)[x];
    }

private:
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint64_t m_RowStride = 0;
    uint32_t m_BitsPerChannel = PixelBits<T>::value;
    T* m_Pixels = nullptr;
    bool m_Owns = false;
};

// The 8-bit form of one float pixel: each lane times 255, rounded to the nearest integer with
// halves to even, clamped to 0..255 (NaN gives 0), stored red, green, blue, alpha.
Pixel8 ToPixel8(Pixel32 p);

// A new, owning, tightly packed 8-bit copy of the whole surface, pixel by pixel as ToPixel8.
Surface<Pixel8> ToPixel8(Surface<Pixel32> const& image);

} // namespace ImageLib
