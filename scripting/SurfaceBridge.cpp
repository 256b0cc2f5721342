#include "scripting/SurfaceBridge.h"

#include "engine/Surface.h"
#include "engine/Unorm16.h"
#include "imagelib/OctreeQuantEngine.h"
#include "imagelib/Pixel32.h"
#include "imagelib/Quantize.h"

#include <cstring>
#include <limits>
#include <mutex>

using ImageLib::Pixel32;
using ImageLib::Pixel8;
using ImageLib::Vec4f;
using ImageLib::Vec4i;
namespace Simd = ImageLib::Simd;

namespace
{

bool IsQuantisableDepth(uint32_t bpc)
{
    return bpc == 8 || bpc == 16 || bpc == 32;
}

// The float nearest to 256 / 255 (bits 0x3F808081): (b / 256) x this is b / 255 within rounding,
// and every byte survives the way back through x 255 and rounding.
constexpr float ByteScale = 1.0039216f;

// One pixel of a surface as four lanes, channel i becoming lane i. Pixels may sit at any address
// (texture rows need not be aligned), so they are loaded byte-wise.
template <uint32_t Bpc>
Pixel32 LoadPixel(uint8_t const* source);

template <>
Pixel32 LoadPixel<8>(uint8_t const* source)
{
    Vec4f lanes = {float(source[0]), float(source[1]), float(source[2]), float(source[3])};
    return Pixel32(lanes * (1.0f / 256.0f) * ByteScale);
}

template <>
Pixel32 LoadPixel<16>(uint8_t const* source)
{
    uint16_t v[4];
    std::memcpy(v, source, sizeof v);
    Vec4f lanes = {float(v[0]), float(v[1]), float(v[2]), float(v[3])};
    return Pixel32(lanes * (1.0f / 32768.0f));
}

template <>
Pixel32 LoadPixel<32>(uint8_t const* source)
{
    Pixel32 p;
    std::memcpy(&p, source, sizeof p);
    return p;
}

template <uint32_t Bpc>
void StorePixel(uint8_t* target, Pixel32 p);

template <>
void StorePixel<8>(uint8_t* target, Pixel32 p)
{
    Pixel8 const bytes = ImageLib::ToPixel8(p);
    target[0] = bytes.a;
    target[1] = bytes.r;
    target[2] = bytes.g;
    target[3] = bytes.b;
}

template <>
void StorePixel<16>(uint8_t* target, Pixel32 p)
{
    // Truncated towards zero. From 1.0 up the host's white, 32768: opaque stays opaque and white
    // stays white. Below zero (and NaN) gives 0: a negative value stored as its signed pattern
    // would read as above white.
    Vec4f scaled = p.v * 32768.0f;
    scaled = Simd::Select(scaled > 0.0f, scaled, Simd::Splat(0.0f));
    scaled = Simd::Select(scaled >= 32768.0f, Simd::Splat(32768.0f), scaled);
    Vec4i const whole = __builtin_convertvector(scaled, Vec4i);
    uint16_t const v[4] = {uint16_t(whole[0]), uint16_t(whole[1]), uint16_t(whole[2]), uint16_t(whole[3])};
    std::memcpy(target, v, sizeof v);
}

template <>
void StorePixel<32>(uint8_t* target, Pixel32 p)
{
    std::memcpy(target, &p, sizeof p);
}

template <uint32_t Bpc>
void FillFloat(SurfaceRows const& rows, ImageLib::Surface<Pixel32>& image)
{
    constexpr uint32_t pixelBytes = Bpc / 2;
    for (uint32_t y = 0; y < image.Height(); ++y)
    {
        uint8_t const* source = rows.first + y * rows.stride;
        Pixel32* target = image.Row(y);
        for (uint32_t x = 0; x < image.Width(); ++x)
            target[x] = LoadPixel<Bpc>(source + size_t(x) * pixelBytes);
    }
}

template <uint32_t Bpc>
void WriteBack(ImageLib::Surface<Pixel32> const& image, SurfaceRows const& rows)
{
    constexpr uint32_t pixelBytes = Bpc / 2;
    for (uint32_t y = 0; y < image.Height(); ++y)
    {
        uint8_t* target = rows.first + y * rows.stride;
        Pixel32 const* quantised = image.Row(y);
        for (uint32_t x = 0; x < image.Width(); ++x)
        {
            uint8_t* pixel = target + size_t(x) * pixelBytes;
            Pixel32 const own = LoadPixel<Bpc>(pixel);
            StorePixel<Bpc>(pixel, (own & Pixel32::alpha_mask) | (quantised[x] & Pixel32::color_mask));
        }
    }
}

template <uint32_t Bpc>
void FillRGBA8(SurfaceRows const& rows, ImageLib::Surface<Pixel8>& image)
{
    constexpr uint32_t pixelBytes = Bpc / 2;
    for (uint32_t y = 0; y < image.Height(); ++y)
    {
        uint8_t const* source = rows.first + y * rows.stride;
        Pixel8* target = image.Row(y);
        for (uint32_t x = 0; x < image.Width(); ++x)
            target[x] = ImageLib::ToPixel8(LoadPixel<Bpc>(source + size_t(x) * pixelBytes));
    }
}

void GreyPrePass(ImageLib::Surface<Pixel32>& image)
{
    for (uint32_t y = 0; y < image.Height(); ++y)
    {
        Pixel32* row = image.Row(y);
        for (uint32_t x = 0; x < image.Width(); ++x)
        {
            // Alpha takes no part in luma; masked out, an infinite or NaN alpha cannot turn the grey
            // into NaN either.
            float const luma = (row[x] & Pixel32::color_mask).luma();
            row[x] = Pixel32(row[x].Alpha(), luma, luma, luma);
        }
    }
}

// The palette of at most 256 colours the octree makes of the surface; slots it leaves unfilled hold
// -1.0, the first of them ending the palette. The engine's node pool is process-wide, so the engine
// is gone before the caller's quantiser builds its own.
void BuildPalette(Surface const& source, Pixel32 (&palette)[256])
{
    ImageLib::Surface<Pixel8> const rgba = ToRGBA8(source);
    ImageLib::OctreeQuantEngine engine;
    engine.work(reinterpret_cast<unsigned char const*>(rgba.Data()), rgba.Width(), rgba.Height(), 256);
    std::memcpy(palette, engine.Palette(), sizeof palette);
}

} // namespace

uint64_t PackedRowBytes(uint32_t width, uint32_t bpc)
{
    // The channel sizes GL transfers: 15 and 16 bits as shorts, 32 as floats, all else as bytes.
    uint64_t const channelBytes = (bpc == 15 || bpc == 16) ? 2 : bpc == 32 ? 4 : 1;
    return uint64_t(width) * 4 * channelBytes;
}

bool GetSurfaceRows(Surface const& surface, SurfaceRows& rows)
{
    if (surface.m_RowBytes < 0)
        return false;
    uint64_t const packed = PackedRowBytes(surface.m_Width, surface.m_Bpc);
    uint64_t const stride = surface.m_RowBytes > 0 ? uint64_t(surface.m_RowBytes) : packed;
    if (stride < packed)
        return false;
    uint8_t* first = nullptr;
    uint64_t available = 0;
    if (surface.m_Data)
    {
        // Borrowed pixels are vouched for by whoever lent them, for the rows the surface describes.
        first = static_cast<uint8_t*>(surface.m_Data);
        available = std::numeric_limits<uint64_t>::max();
    }
    else if (!surface.m_Pixels.empty())
    {
        first = const_cast<uint8_t*>(surface.m_Pixels.data());
        available = surface.m_Pixels.size();
    }
    else
    {
        return false;
    }
    if (surface.m_Height != 0 && stride > available / surface.m_Height)
        return false;
    rows.first = first;
    rows.stride = stride;
    return true;
}

ImageLib::Surface<Pixel8> ToRGBA8(Surface const& surface)
{
    SurfaceRows rows;
    if (!IsQuantisableDepth(surface.m_Bpc) || !GetSurfaceRows(surface, rows))
        return ImageLib::Surface<Pixel8>();
    ImageLib::Surface<Pixel8> image(surface.m_Width, surface.m_Height);
    switch (surface.m_Bpc)
    {
    case 8: FillRGBA8<8>(rows, image); break;
    case 16: FillRGBA8<16>(rows, image); break;
    default: FillRGBA8<32>(rows, image); break;
    }
    return image;
}

bool QuantizeSurface(Surface& surface, bool grey, uint32_t colours, uint32_t mode, float value, bool serpentine,
                     Surface const* palette)
{
    if (surface.m_Width == 0 || surface.m_Height == 0)
        return false;
    if (!IsQuantisableDepth(surface.m_Bpc))
        return true;
    SurfaceRows rows;
    if (!GetSurfaceRows(surface, rows))
        return false;
    // A palette surface that has a size and a depth but nothing to read gives no colours to choose
    // from; an empty one (a released id) is an empty palette.
    SurfaceRows paletteRows;
    if (palette && palette->m_Width != 0 && palette->m_Height != 0 && IsQuantisableDepth(palette->m_Bpc) &&
        !GetSurfaceRows(*palette, paletteRows))
        return false;

    // Rows of an owning float surface are packed 16-byte pixels in a 16-byte aligned buffer. The
    // one this works on is kept for the next call: an effect quantises a surface of the frame's
    // size every frame, and a fresh frame-sized buffer costs fresh pages each time (tens of
    // milliseconds at 2160p). Every pixel is written below before any is read.
    static std::mutex s_WorkingLock;
    static ImageLib::Surface<Pixel32> s_Working;
    std::lock_guard<std::mutex> const working(s_WorkingLock);
    if (s_Working.Width() != surface.m_Width || s_Working.Height() != surface.m_Height)
    {
        s_Working = ImageLib::Surface<Pixel32>();
        s_Working = ImageLib::Surface<Pixel32>(surface.m_Width, surface.m_Height);
    }
    ImageLib::Surface<Pixel32>& image = s_Working;
    switch (surface.m_Bpc)
    {
    case 8: FillFloat<8>(rows, image); break;
    case 16: FillFloat<16>(rows, image); break;
    default: FillFloat<32>(rows, image); break;
    }

    // The bitmap quantiser thresholds the red lane; greyed first, it thresholds luma.
    if (grey || colours == 1)
        GreyPrePass(image);

    alignas(16) Pixel32 colourTable[256];
    if (palette)
        BuildPalette(*palette, colourTable);

    // The script numbers the modes from 1; computed unsigned so that no value overflows.
    auto const dithering = ImageLib::DitheringMode(int32_t(mode - 1u));
    ImageLib::Quantize(image, colours, dithering, value, serpentine, palette ? colourTable : nullptr);

    switch (surface.m_Bpc)
    {
    case 8: WriteBack<8>(image, rows); break;
    case 16: WriteBack<16>(image, rows); break;
    default: WriteBack<32>(image, rows); break;
    }
    return true;
}

void NarrowRows16(uint8_t* first, uint32_t width, uint32_t height, uint64_t stride)
{
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* row = first + y * stride;
        for (uint64_t i = 0; i < uint64_t(width) * 4; ++i)
        {
            uint16_t v;
            std::memcpy(&v, row + 2 * i, 2);
            v = Unorm16::Narrow(v);
            std::memcpy(row + 2 * i, &v, 2);
        }
    }
}
