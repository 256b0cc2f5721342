/*
 * Owns a buffer of 8-bit, 16-bit or 32-bit float pixels in ARGB or BGRA order, with optional
 * padding bytes after each row. It keeps a PF_EffectWorld description pointing at that buffer, and
 * every copy or move repoints it. Pixels are read and written as raw channel values in ARGB index
 * order, with full scale 255 for 8-bit, 32768 for 16-bit and 1.0 for float; Rgba access divides or
 * multiplies by that scale. Conversion, box downsampling and bilinear resizing build new worlds,
 * while Copy and Fill work on bare PF_EffectWorld descriptions whose pixel format fixes the depth
 * and order.
 */
#include "host/World.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host
{

namespace
{

// Position in memory of channel i of alpha, red, green, blue.
int Position(PixelOrder order, int i)
{
    // ARGB keeps index i in slot i; BGRA reverses it, so alpha (i = 0) sits in slot 3 and blue (i
    // = 3) in slot 0.
    return order == PixelOrder::ARGB ? i : 3 - i;
}

double FullScale(int bits)
{
    // 16-bit full scale is 32768, not 65535, so raw values above 32768 read as more than 1.0.
    // Every depth other than 8 or 16 is treated as float with scale 1.
    return bits == 8 ? 255.0 : bits == 16 ? 32768.0 : 1.0;
}

std::size_t PixelBytes(int bits)
{
    // Four channels of bits / 8 bytes each: 8, 16 and 32 bits give 4, 8 and 16 bytes.
    return static_cast<std::size_t>(bits) / 2;
}

void ReadRaw(const unsigned char* pixel, int bits, PixelOrder order, double argb[4])
{
    for (int i = 0; i < 4; ++i)
    {
        const int at = Position(order, i);
        if (bits == 8)
        {
            // Results land in ARGB index order whatever the memory order.
            argb[i] = pixel[at];
        }
        else if (bits == 16)
        {
            uint16_t v;
            // memcpy reads a channel at any alignment, in the machine's native byte order.
            std::memcpy(&v, pixel + 2 * at, sizeof(v));
            argb[i] = v;
        }
        else
        {
            float v;
            std::memcpy(&v, pixel + 4 * at, sizeof(v));
            argb[i] = v;
        }
    }
}

void WriteRaw(unsigned char* pixel, int bits, PixelOrder order, const double argb[4])
{
    for (int i = 0; i < 4; ++i)
    {
        const int at = Position(order, i);
        if (bits == 8)
        {
            // lround rounds half away from zero, then the clamp keeps the result in 0..255: 127.5
            // becomes 128 and -3 becomes 0.
            pixel[at] = static_cast<unsigned char>(std::clamp(std::lround(argb[i]), 0L, 255L));
        }
        else if (bits == 16)
        {
            // The clamp stops at 32768, the 16-bit full scale, not at 65535.
            uint16_t v = static_cast<uint16_t>(std::clamp(std::lround(argb[i]), 0L, 32768L));
            std::memcpy(pixel + 2 * at, &v, sizeof(v));
        }
        else
        {
            // Float channels are stored unclamped, so out-of-range values, NaN and infinities pass
            // through as they are.
            float v = static_cast<float>(argb[i]);
            std::memcpy(pixel + 4 * at, &v, sizeof(v));
        }
    }
}

// Raw values of one depth as those of another.
void Rescale(const double in[4], int fromBits, double out[4], int toBits)
{
    // From 8 to 16 bits the factor is 32768 / 255, so 255 becomes 32768. From 16 to 8 bits it is
    // 255 / 32768.
    const double factor = FullScale(toBits) / FullScale(fromBits);
    for (int i = 0; i < 4; ++i)
        out[i] = in[i] * factor;
}

// Whole rows of pixels from one depth and order into another: the bytes Rescale and WriteRaw give
// (scaled, rounded half away from zero, clamped), without a double for every channel. 8 and 16-bit
// sources go through integer arithmetic or a table; float sources keep WriteRaw's own rounding,
// whose treatment of NaN and infinities they depend on.
class RowConverter
{
public:
    // Built on first use. The tables are filled once, and initialising a function-local static is
    // thread-safe in C++11 and later.
    static const RowConverter& Instance()
    {
        static const RowConverter converter;
        return converter;
    }

    void convert(const unsigned char* s, int sBits, PixelOrder sOrder, unsigned char* d, int dBits, PixelOrder dOrder,
                 std::size_t pixels) const
    {
        // The two depths are packed into one number, for example 16 to 8 gives 1608. Float sources
        // and unknown depths fall through to ThroughDoubles.
        switch (sBits * 100 + dBits)
        {
        // Same depth, so only the channel order changes.
        case 808: return Row<uint8_t, uint8_t>(s, sOrder, d, dOrder, pixels, [](uint8_t v) { return v; });
        // The tables hold exactly the values that Rescale and WriteRaw give for each 8-bit input.
        case 816: return Row<uint8_t, uint16_t>(s, sOrder, d, dOrder, pixels, [this](uint8_t v) { return m_8to16[v]; });
        case 832: return Row<uint8_t, float>(s, sOrder, d, dOrder, pixels, [this](uint8_t v) { return m_8to32[v]; });
        // v x 255 / 32768 is exact in binary, so rounding half up in integers rounds as lround does.
        case 1608:
            return Row<uint16_t, uint8_t>(s, sOrder, d, dOrder, pixels,
                                          [](uint16_t v)
                                          { return uint8_t(std::min((uint32_t(v) * 255u + 16384u) >> 15, 255u)); });
        case 1616:
            return Row<uint16_t, uint16_t>(s, sOrder, d, dOrder, pixels,
                                           [](uint16_t v) { return std::min(v, uint16_t(32768)); });
        case 1632:
            return Row<uint16_t, float>(s, sOrder, d, dOrder, pixels,
                                        [](uint16_t v) { return float(v) * (1.0f / 32768.0f); });
        default: return ThroughDoubles(s, sBits, sOrder, d, dBits, dOrder, pixels);
        }
    }

private:
    RowConverter()
    {
        // Each table entry runs a single channel through Rescale and WriteRaw, so the fast paths
        // cannot drift from the general path.
        for (int v = 0; v < 256; ++v)
        {
            // The double road itself, once per value.
            const double in[4] = {double(v), 0, 0, 0};
            double out16[4], out32[4];
            Rescale(in, 8, out16, 16);
            Rescale(in, 8, out32, 32);
            unsigned char raw16[8], raw32[16];
            // ARGB order puts channel 0 in the first bytes, which are the ones the memcpy below
            // takes.
            WriteRaw(raw16, 16, PixelOrder::ARGB, out16);
            WriteRaw(raw32, 32, PixelOrder::ARGB, out32);
            std::memcpy(&m_8to16[v], raw16, sizeof(uint16_t));
            std::memcpy(&m_8to32[v], raw32, sizeof(float));
        }
    }

    template <class S, class D, class F>
    static void Row(const unsigned char* s, PixelOrder sOrder, unsigned char* d, PixelOrder dOrder, std::size_t pixels,
                    F channel)
    {
        // Channel slots are worked out once per call rather than once per pixel.
        int from[4], to[4];
        for (int i = 0; i < 4; ++i)
        {
            from[i] = Position(sOrder, i);
            to[i] = Position(dOrder, i);
        }
        // Pixels are taken as contiguous, 4 × sizeof(S) bytes apart. Callers pass one row or a
        // single pixel, never a span that crosses row padding.
        for (std::size_t p = 0; p < pixels; ++p, s += 4 * sizeof(S), d += 4 * sizeof(D))
            for (int i = 0; i < 4; ++i)
            {
                S v;
                // memcpy avoids alignment assumptions, since a row may start at any byte offset.
                std::memcpy(&v, s + from[i] * sizeof(S), sizeof v);
                const D out = channel(v);
                std::memcpy(d + to[i] * sizeof(D), &out, sizeof out);
            }
    }

    // Float sources: through doubles, pixel by pixel.
    static void ThroughDoubles(const unsigned char* s, int sBits, PixelOrder sOrder, unsigned char* d, int dBits,
                               PixelOrder dOrder, std::size_t pixels)
    {
        // Each pixel takes the general path: read raw values, rescale them, then write them with
        // WriteRaw's rounding and clamping.
        const std::size_t sPixel = PixelBytes(sBits), dPixel = PixelBytes(dBits);
        for (std::size_t p = 0; p < pixels; ++p, s += sPixel, d += dPixel)
        {
            double in[4], out[4];
            ReadRaw(s, sBits, sOrder, in);
            Rescale(in, sBits, out, dBits);
            WriteRaw(d, dBits, dOrder, out);
        }
    }

    uint16_t m_8to16[256];
    float m_8to32[256];
};

bool Inside(const PF_Rect& rect, const PF_EffectWorld& world)
{
    // Right and bottom are exclusive edges. An inverted rectangle can still pass this test, which
    // is why Empty is checked separately.
    return rect.left >= 0 && rect.top >= 0 && rect.right <= world.width && rect.bottom <= world.height;
}

bool Empty(const PF_Rect& rect)
{
    // Zero-width, zero-height and inverted rectangles all count as empty.
    return rect.left >= rect.right || rect.top >= rect.bottom;
}

} // namespace

World::World()
{
    // Describes a 0 by 0 world with no data pointer.
    describe(0, 0, 0);
}

World::World(int width, int height, int bitsPerChannel, PixelOrder order, int rowPadding)
    : World(width, height, bitsPerChannel, order, rowPadding, true)
{
}

// For callers that go on to write every pixel themselves.
World World::Uncleared(int width, int height, int bitsPerChannel, PixelOrder order, int rowPadding)
{
    return World(width, height, bitsPerChannel, order, rowPadding, false);
}

World::World(int width, int height, int bitsPerChannel, PixelOrder order, int rowPadding, bool clear)
    : m_Bits(bitsPerChannel), m_Order(order), m_Padding(std::max(rowPadding, 0))
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // For example, width 10 at 16 bits with padding 4 gives packed 80 and stride 84 bytes.
    const std::size_t packed = static_cast<std::size_t>(width) * PixelBytes(m_Bits);
    const std::size_t stride = packed + static_cast<std::size_t>(m_Padding);
    if (clear)
        m_Bytes.assign(stride * static_cast<std::size_t>(height), 0);
    else
        m_Bytes.resize(stride * static_cast<std::size_t>(height));
    // Every row's trailing padding gets kPadByte, so paddingIntact can later detect writes past
    // the pixels.
    for (int y = 0; y < height; ++y)
        std::memset(m_Bytes.data() + stride * static_cast<std::size_t>(y) + packed, kPadByte,
                    static_cast<std::size_t>(m_Padding));
    // rowbytes is the full stride, padding included.
    describe(width, height, static_cast<int>(stride));
}

World::World(const World& other)
    : m_Bits(other.m_Bits), m_Order(other.m_Order), m_Padding(other.m_Padding), m_Bytes(other.m_Bytes),
      m_Def(other.m_Def)
{
    // The copied buffer is a new allocation, so data must point at it and not at the source's
    // bytes.
    m_Def.data = m_Bytes.empty() ? nullptr : m_Bytes.data();
}

World& World::operator=(const World& other)
{
    if (this != &other)
    {
        // Copy then move, so *this changes only after the copy has fully succeeded.
        World copy(other);
        *this = std::move(copy);
    }
    return *this;
}

World::World(World&& other) noexcept
    : m_Bits(other.m_Bits), m_Order(other.m_Order), m_Padding(other.m_Padding), m_Bytes(std::move(other.m_Bytes)),
      m_Def(other.m_Def)
{
    m_Def.data = m_Bytes.empty() ? nullptr : m_Bytes.data();
    // The moved-from world is left as a valid empty world with a null data pointer.
    other.m_Bytes.clear();
    other.describe(0, 0, 0);
}

World& World::operator=(World&& other) noexcept
{
    if (this != &other)
    {
        m_Bits = other.m_Bits;
        m_Order = other.m_Order;
        m_Padding = other.m_Padding;
        m_Bytes = std::move(other.m_Bytes);
        m_Def = other.m_Def;
        m_Def.data = m_Bytes.empty() ? nullptr : m_Bytes.data();
        other.m_Bytes.clear();
        other.describe(0, 0, 0);
    }
    return *this;
}

void World::describe(int width, int height, int rowBytes)
{
    // The whole descriptor is reset, aspect ratio included, which is why converted, downsampled
    // and resized copy the aspect ratio back afterwards.
    m_Def = PF_EffectWorld{};
    m_Def.data = m_Bytes.empty() ? nullptr : m_Bytes.data();
    m_Def.width = width;
    m_Def.height = height;
    m_Def.rowbytes = rowBytes;
    m_Def.pix_aspect_ratio = {1, 1};
    m_Def.host_pixel_format = m_Bits ? FormatOf(m_Bits, m_Order) : PF_PixelFormat_INVALID;
}

std::size_t World::packedRowBytes() const
{
    return static_cast<std::size_t>(width()) * PixelBytes(m_Bits);
}

unsigned char* World::row(int y)
{
    // y is not checked. Callers keep it in 0..height - 1.
    return m_Bytes.data() + static_cast<std::size_t>(y) * rowBytes();
}

const unsigned char* World::row(int y) const
{
    return m_Bytes.data() + static_cast<std::size_t>(y) * rowBytes();
}

void World::channels(int x, int y, double argb[4]) const
{
    ReadRaw(row(y) + static_cast<std::size_t>(x) * PixelBytes(m_Bits), m_Bits, m_Order, argb);
}

void World::setChannels(int x, int y, const double argb[4])
{
    WriteRaw(row(y) + static_cast<std::size_t>(x) * PixelBytes(m_Bits), m_Bits, m_Order, argb);
}

Rgba World::pixel(int x, int y) const
{
    double argb[4];
    channels(x, y, argb);
    const double full = FullScale(m_Bits);
    // Rgba takes its fields in r, g, b, a order, so the ARGB indices map as 1, 2, 3 and then 0.
    return Rgba{static_cast<float>(argb[1] / full), static_cast<float>(argb[2] / full),
                static_cast<float>(argb[3] / full), static_cast<float>(argb[0] / full)};
}

void World::setPixel(int x, int y, const Rgba& value)
{
    const double full = FullScale(m_Bits);
    const double argb[4] = {value.a * full, value.r * full, value.g * full, value.b * full};
    setChannels(x, y, argb);
}

void World::fill(const Rgba& value)
{
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            setPixel(x, y, value);
}

World World::converted(int bitsPerChannel, PixelOrder order, int rowPadding) const
{
    // Every row's pixels are written by the conversion below, and the constructor has already set
    // the padding.
    World out = Uncleared(width(), height(), bitsPerChannel, order, rowPadding);
    out.m_Def.pix_aspect_ratio = m_Def.pix_aspect_ratio;
    const RowConverter& converter = RowConverter::Instance();
    for (int y = 0; y < height(); ++y)
        converter.convert(row(y), m_Bits, m_Order, out.row(y), bitsPerChannel, order, std::size_t(width()));
    return out;
}

World World::downsampled(PF_RationalScale x, PF_RationalScale y) const
{
    auto scaled = [](int size, PF_RationalScale ratio)
    {
        // A ratio of 1 or more, a non-positive numerator or a zero denominator leaves the size
        // unchanged. Otherwise the result is rounded to nearest and is at least 1: 101 at 1/2
        // gives (101 + 1) / 2 = 51.
        if (ratio.num <= 0 || ratio.den == 0 || static_cast<A_u_long>(ratio.num) >= ratio.den)
            return size;
        const long long v = (static_cast<long long>(size) * ratio.num + ratio.den / 2) / ratio.den;
        return static_cast<int>(std::max(v, 1LL));
    };
    const int w = scaled(width(), x), h = scaled(height(), y);
    // When neither size changes, the result is a plain copy.
    if (w == width() && h == height())
        return *this;
    World out = Uncleared(w, h, m_Bits, m_Order, m_Padding);
    out.m_Def.pix_aspect_ratio = m_Def.pix_aspect_ratio;
    for (int oy = 0; oy < h; ++oy)
    {
        // Output row oy averages source rows from oy × H / h up to (oy + 1) × H / h, always at
        // least one row. With H = 101 and h = 51, row 0 takes row 0 alone and row 50 takes rows 99
        // and 100.
        const int y0 = static_cast<int>(static_cast<long long>(oy) * height() / h);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(oy + 1) * height() / h));
        for (int ox = 0; ox < w; ++ox)
        {
            const int x0 = static_cast<int>(static_cast<long long>(ox) * width() / w);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(ox + 1) * width() / w));
            double sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                {
                    double v[4];
                    channels(sx, sy, v);
                    for (int i = 0; i < 4; ++i)
                        sum[i] += v[i];
                }
            // Raw values are averaged, and WriteRaw then rounds and clamps them for integer
            // depths.
            const double count = static_cast<double>((y1 - y0) * (x1 - x0));
            for (double& v : sum)
                v /= count;
            out.setChannels(ox, oy, sum);
        }
    }
    return out;
}

World World::resized(int w, int h) const
{
    if (w == width() && h == height())
        return *this;
    // Every pixel is written below, unless there is nothing to scale from.
    World out = empty() ? World(w, h, m_Bits, m_Order, m_Padding) : Uncleared(w, h, m_Bits, m_Order, m_Padding);
    out.m_Def.pix_aspect_ratio = m_Def.pix_aspect_ratio;
    // With either side empty there is nothing to sample, so the zeroed or empty result is
    // returned.
    if (empty() || out.empty())
        return out;
    // Pixel centres map onto pixel centres.
    auto source = [](int at, int from, int to)
    {
        // For 4 to 8 pixels, x = 0 maps to -0.25 and is clamped to 0, while x = 7 maps to 3.25 and
        // is clamped to 3.
        const double v = (at + 0.5) * from / to - 0.5;
        return std::clamp(v, 0.0, double(from - 1));
    };
    for (int y = 0; y < h; ++y)
    {
        const double sy = source(y, height(), h);
        // sy is never negative, so int() equals floor. y1 stays on the last row at the bottom
        // edge.
        const int y0 = int(sy), y1 = std::min(y0 + 1, height() - 1);
        const double fy = sy - y0;
        for (int x = 0; x < w; ++x)
        {
            const double sx = source(x, width(), w);
            const int x0 = int(sx), x1 = std::min(x0 + 1, width() - 1);
            const double fx = sx - x0;
            double a[4], b[4], c[4], d[4], v[4];
            channels(x0, y0, a);
            channels(x1, y0, b);
            channels(x0, y1, c);
            channels(x1, y1, d);
            for (int i = 0; i < 4; ++i)
                v[i] = (a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (c[i] * (1 - fx) + d[i] * fx) * fy;
            out.setChannels(x, y, v);
        }
    }
    return out;
}

// True when no row's padding differs from kPadByte. A world without padding is always intact.
bool World::paddingIntact() const
{
    const std::size_t packed = packedRowBytes();
    for (int y = 0; y < height(); ++y)
    {
        const unsigned char* pad = row(y) + packed;
        for (int i = 0; i < m_Padding; ++i)
            if (pad[i] != kPadByte)
                return false;
    }
    return true;
}

bool World::unrendered(int x, int y) const
{
    // The marker is written through setPixel at this world's depth and order, so the comparison is
    // byte for byte against exactly what that encoding produces.
    World marker(1, 1, m_Bits, m_Order);
    marker.fill(kUnrenderedMarker);
    const std::size_t bytes = marker.packedRowBytes();
    return std::memcmp(row(y) + std::size_t(x) * bytes, marker.row(0), bytes) == 0;
}

bool World::unrendered() const
{
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x)
            if (!unrendered(x, y))
                return false;
    return true;
}

int World::BitsOf(PF_PixelFormat format)
{
    // 0 marks an unsupported format, and Copy and Fill reject it.
    switch (format)
    {
    case PF_PixelFormat_ARGB32:
    case PF_PixelFormat_BGRA_8u:
    case PF_PixelFormat_BGRX_8u: return 8;
    case PF_PixelFormat_ARGB64:
    case PF_PixelFormat_BGRA_16u:
    case PF_PixelFormat_BGRX_16u:
    case PF_PixelFormat_AE16: return 16;
    case PF_PixelFormat_ARGB128:
    case PF_PixelFormat_BGRA_32f:
    case PF_PixelFormat_BGRX_32f:
    case PF_PixelFormat_AE32: return 32;
    default: return 0;
    }
}

PixelOrder World::OrderOf(PF_PixelFormat format)
{
    switch (format)
    {
    case PF_PixelFormat_BGRA_8u:
    case PF_PixelFormat_BGRX_8u:
    case PF_PixelFormat_BGRA_16u:
    case PF_PixelFormat_BGRX_16u:
    case PF_PixelFormat_BGRA_32f:
    case PF_PixelFormat_BGRX_32f: return PixelOrder::BGRA;
    // Unknown formats also report ARGB, so callers must check BitsOf first.
    default: return PixelOrder::ARGB;
    }
}

PF_PixelFormat World::FormatOf(int bitsPerChannel, PixelOrder order)
{
    // Only ARGB and BGRA formats are produced, never the BGRX or AE ones.
    const bool argb = order == PixelOrder::ARGB;
    switch (bitsPerChannel)
    {
    case 8: return argb ? PF_PixelFormat_ARGB32 : PF_PixelFormat_BGRA_8u;
    case 16: return argb ? PF_PixelFormat_ARGB64 : PF_PixelFormat_BGRA_16u;
    case 32: return argb ? PF_PixelFormat_ARGB128 : PF_PixelFormat_BGRA_32f;
    default: return PF_PixelFormat_INVALID;
    }
}

PF_Err World::Copy(const PF_EffectWorld* src, PF_EffectWorld* dst, const PF_Rect* srcRect, const PF_Rect* dstRect)
{
    if (!src || !dst || !src->data || !dst->data)
        return PF_Err_BAD_CALLBACK_PARAM;
    const int sBits = BitsOf(src->host_pixel_format), dBits = BitsOf(dst->host_pixel_format);
    if (!sBits || !dBits)
        return PF_Err_BAD_CALLBACK_PARAM;
    const PixelOrder sOrder = OrderOf(src->host_pixel_format), dOrder = OrderOf(dst->host_pixel_format);
    // A null rectangle stands for the whole world.
    const PF_Rect sr = srcRect ? *srcRect : PF_Rect{0, 0, src->width, src->height};
    const PF_Rect dr = dstRect ? *dstRect : PF_Rect{0, 0, dst->width, dst->height};
    if (!Inside(sr, *src) || !Inside(dr, *dst))
        return PF_Err_BAD_CALLBACK_PARAM;
    // After the bounds check, an empty or inverted rectangle copies nothing and still succeeds.
    if (Empty(sr) || Empty(dr))
        return PF_Err_NONE;
    const long long sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const long long dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const bool same = sBits == dBits && sOrder == dOrder;
    const std::size_t sPixel = PixelBytes(sBits), dPixel = PixelBytes(dBits);
    // A world may be copied onto itself; go through a copy of the source rows then.
    std::vector<unsigned char> staging;
    const unsigned char* sBase = static_cast<const unsigned char*>(src->data);
    long long sStride = src->rowbytes;
    // Overlap is detected only when both descriptions share one data pointer. The whole source
    // buffer is then staged, height × rowbytes bytes.
    if (src->data == dst->data)
    {
        staging.assign(static_cast<const unsigned char*>(src->data),
                       static_cast<const unsigned char*>(src->data) +
                           static_cast<std::size_t>(src->rowbytes) * static_cast<std::size_t>(src->height));
        sBase = staging.data();
    }
    for (long long y = 0; y < dh; ++y)
    {
        // Nearest sampling with truncation. With sh = 4 and dh = 2, destination rows 0 and 1 read
        // source rows sr.top and sr.top + 2.
        const long long sy = sr.top + y * sh / dh;
        const unsigned char* sRow = sBase + sy * sStride;
        unsigned char* dRow =
            static_cast<unsigned char*>(dst->data) + (dr.top + y) * static_cast<long long>(dst->rowbytes);
        // With the same format and width, each row is one memcpy, even when rows are still being
        // repeated or skipped vertically.
        if (same && sw == dw)
        {
            std::memcpy(dRow + dr.left * dPixel, sRow + sr.left * sPixel, static_cast<std::size_t>(dw) * dPixel);
            continue;
        }
        for (long long x = 0; x < dw; ++x)
        {
            const long long sx = sr.left + x * sw / dw;
            const unsigned char* s = sRow + sx * static_cast<long long>(sPixel);
            unsigned char* d = dRow + (dr.left + x) * static_cast<long long>(dPixel);
            if (same)
                std::memcpy(d, s, dPixel);
            else
                RowConverter::Instance().convert(s, sBits, sOrder, d, dBits, dOrder, 1);
        }
    }
    return PF_Err_NONE;
}

PF_Err World::Fill(PF_EffectWorld* world, const PF_Pixel* color, const PF_Rect* rect)
{
    if (!world || !world->data)
        return PF_Err_BAD_CALLBACK_PARAM;
    const int bits = BitsOf(world->host_pixel_format);
    if (!bits)
        return PF_Err_BAD_CALLBACK_PARAM;
    const PixelOrder order = OrderOf(world->host_pixel_format);
    const PF_Rect r = rect ? *rect : PF_Rect{0, 0, world->width, world->height};
    if (!Inside(r, *world))
        return PF_Err_BAD_CALLBACK_PARAM;
    // A null color means all channels are 0.
    const PF_Pixel c = color ? *color : PF_Pixel{0, 0, 0, 0};
    const double in[4] = {double(c.alpha), double(c.red), double(c.green), double(c.blue)};
    double raw[4];
    // The 8-bit color is converted to the world's depth and order once, then its bytes are copied
    // into every pixel of the rectangle.
    Rescale(in, 8, raw, bits);
    std::vector<unsigned char> pixel(PixelBytes(bits));
    WriteRaw(pixel.data(), bits, order, raw);
    // An empty or inverted rectangle makes these loops do nothing, so the call still returns
    // PF_Err_NONE.
    for (long long y = r.top; y < r.bottom; ++y)
    {
        unsigned char* dRow = static_cast<unsigned char*>(world->data) + y * static_cast<long long>(world->rowbytes);
        for (long long x = r.left; x < r.right; ++x)
            std::memcpy(dRow + x * static_cast<long long>(pixel.size()), pixel.data(), pixel.size());
    }
    return PF_Err_NONE;
}

} // namespace host
