#pragma once
// A host image (world) that owns its pixels: width x height four-channel pixels of 8, 16 (0..32768)
// or 32 (float) bits per channel, rows `rowBytes` apart. After Effects keeps the channels in the
// order alpha, red, green, blue; Premiere Pro in the order blue, green, red, alpha. The pixel
// format code in the PF_EffectWorld says which, and is what the host's suites answer.
//
// Rows may be padded: the padding bytes hold kPadByte, so a module that writes past a row shows it.

#include <cstddef>
#include <vector>

#include "engine/UninitialisedAllocator.h"
#include "sdk/Pixels.h"
#include "sdk/Types.h"

namespace host
{

enum class PixelOrder
{
    ARGB,
    BGRA
};

// One pixel, channels as fractions of full scale (1.0 is 255, 32768 or 1.0f), whatever the depth.
struct Rgba
{
    float r = 0, g = 0, b = 0, a = 0;
};

class World
{
public:
    static constexpr unsigned char kPadByte = 0xCD;
    // What output worlds the host makes hold before the module renders (see Host): an application's
    // output buffers hold whatever was there before, so a margin a module must clear and does not
    // shows as this instead of a clean zero.
    static constexpr Rgba kUnrenderedMarker{1.0f, 0.0f, 1.0f, 0.5f};

    // An empty world: no pixels, size 0.
    World();
    // Cleared to zero. bitsPerChannel is 8, 16 or 32; rowPadding bytes are added to every row.
    World(int width, int height, int bitsPerChannel, PixelOrder order, int rowPadding = 0);
    // Not cleared (row padding still set): for callers that write every pixel before any is read.
    static World Uncleared(int width, int height, int bitsPerChannel, PixelOrder order, int rowPadding = 0);
    World(const World& other);
    World& operator=(const World& other);
    World(World&& other) noexcept;
    World& operator=(World&& other) noexcept;
    ~World() = default;

    // What the host hands a module. It points into this object: moving the world updates it.
    PF_EffectWorld* def()
    {
        return &m_Def;
    }
    const PF_EffectWorld* def() const
    {
        return &m_Def;
    }

    bool empty() const
    {
        return m_Def.data == nullptr;
    }
    int width() const
    {
        return m_Def.width;
    }
    int height() const
    {
        return m_Def.height;
    }
    int bitsPerChannel() const
    {
        return m_Bits;
    }
    PixelOrder order() const
    {
        return m_Order;
    }
    int rowBytes() const
    {
        return m_Def.rowbytes;
    }
    // The bytes of a packed row: width x bitsPerChannel / 2.
    std::size_t packedRowBytes() const;
    PF_PixelFormat pixelFormat() const
    {
        return m_Def.host_pixel_format;
    }
    // Lets tests hand a module a world whose format it must refuse; the pixels stay as they are.
    void setPixelFormat(PF_PixelFormat format)
    {
        m_Def.host_pixel_format = format;
    }
    void setPixelAspect(PF_RationalScale aspect)
    {
        m_Def.pix_aspect_ratio = aspect;
    }

    unsigned char* row(int y);
    const unsigned char* row(int y) const;

    Rgba pixel(int x, int y) const;
    void setPixel(int x, int y, const Rgba& value);
    // The raw channel values in the order alpha, red, green, blue, whatever the memory order.
    void channels(int x, int y, double argb[4]) const;
    void setChannels(int x, int y, const double argb[4]);
    void fill(const Rgba& value);

    // Same pixels in another depth and order (16-bit values are rounded to the nearest step).
    World converted(int bitsPerChannel, PixelOrder order, int rowPadding = 0) const;
    // Scaled to another size, bilinear, same depth, order and padding.
    World resized(int width, int height) const;
    // Box-filtered to num/den of the size on each axis (sizes rounded to nearest, at least 1 pixel).
    World downsampled(PF_RationalScale x, PF_RationalScale y) const;

    // Whether every padding byte still holds kPadByte.
    bool paddingIntact() const;
    // Whether a pixel, or every pixel, still holds kUnrenderedMarker.
    bool unrendered(int x, int y) const;
    bool unrendered() const;

    // The depth and order a pixel format code stands for; 0 bits for codes outside both tables.
    static int BitsOf(PF_PixelFormat format);
    static PixelOrder OrderOf(PF_PixelFormat format);
    static PF_PixelFormat FormatOf(int bitsPerChannel, PixelOrder order);

    // The host's copy and fill utilities on any two worlds the module hands back. Null rectangles
    // mean whole worlds; rectangles of different sizes scale (nearest pixel). Worlds of different
    // depths or orders are converted. Errors: a world without pixels or with an unknown format, or
    // a rectangle outside its world.
    static PF_Err Copy(const PF_EffectWorld* src, PF_EffectWorld* dst, const PF_Rect* srcRect, const PF_Rect* dstRect);
    // The 8-bit colour is converted to the world's depth and order.
    static PF_Err Fill(PF_EffectWorld* world, const PF_Pixel* color, const PF_Rect* rect);

private:
    World(int width, int height, int bitsPerChannel, PixelOrder order, int rowPadding, bool clear);
    void describe(int width, int height, int rowBytes);

    int m_Bits = 0;
    PixelOrder m_Order = PixelOrder::ARGB;
    int m_Padding = 0;
    // Made without clearing where the caller asks for an uncleared world.
    std::vector<unsigned char, UninitialisedAllocator<unsigned char>> m_Bytes;
    PF_EffectWorld m_Def{};
};

} // namespace host
