#include "host/PngFile.h"

#include "host/PngCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace host
{

namespace
{

// 8-bit files and worlds meet through two tables of 256 x 256 entries, indexed by a colour byte and
// its alpha byte, each worked out once by the float arithmetic it stands for: the same bytes as
// doing that arithmetic for every pixel, at the cost of a look-up.
class ByteTables
{
public:
    static const ByteTables& Instance()
    {
        static const ByteTables tables;
        return tables;
    }

    // A straight colour byte of a file as a premultiplied world byte: (c / 255) x (a / 255) in
    // floats, scaled by 255 and rounded half away from zero.
    unsigned char premultiplied(unsigned char colour, unsigned char alpha) const
    {
        return m_Premultiplied[std::size_t(colour) << 8 | alpha];
    }
    // A premultiplied world byte as a straight file byte: divided by alpha in floats, clamped,
    // rounded to the nearest byte; 0 where alpha is 0.
    unsigned char straight(unsigned char colour, unsigned char alpha) const
    {
        return m_Straight[std::size_t(colour) << 8 | alpha];
    }
    // A world's alpha byte as the file's.
    unsigned char alpha(unsigned char alpha) const
    {
        return m_Alpha[alpha];
    }

private:
    ByteTables() : m_Premultiplied(256 * 256), m_Straight(256 * 256)
    {
        for (int c = 0; c < 256; ++c)
            for (int a = 0; a < 256; ++a)
            {
                // What reading a file into an 8-bit world and writing it back out do with each byte.
                World world(1, 1, 8, PixelOrder::ARGB);
                const float v = c / 255.0f, alpha = a / 255.0f;
                world.setPixel(0, 0, Rgba{v * alpha, v * alpha, v * alpha, alpha});
                m_Premultiplied[std::size_t(c) << 8 | a] = world.row(0)[1];

                world.row(0)[0] = static_cast<unsigned char>(a);
                world.row(0)[1] = static_cast<unsigned char>(c);
                m_Straight[std::size_t(c) << 8 | a] =
                    static_cast<unsigned char>(Straight(world.pixel(0, 0).r, world.pixel(0, 0).a, 255.0));
                if (c == 0)
                    m_Alpha[a] = static_cast<unsigned char>(Alpha(world.pixel(0, 0).a, 255.0));
            }
    }

public:
    // One colour channel of a world pixel (fractions of full scale) as a straight file sample.
    static double Straight(float colour, float alpha, double full)
    {
        const float a = std::clamp(alpha, 0.0f, 1.0f);
        const float v = a > 0 ? colour / a : 0;
        return std::round(std::clamp(double(v), 0.0, 1.0) * full);
    }
    static double Alpha(float alpha, double full)
    {
        return std::round(std::clamp(double(std::clamp(alpha, 0.0f, 1.0f)), 0.0, 1.0) * full);
    }

private:
    std::vector<unsigned char> m_Premultiplied;
    std::vector<unsigned char> m_Straight;
    unsigned char m_Alpha[256];
};

} // namespace

bool PngFile::Read(const std::string& path, World& world, std::string& error)
{
    PngCodec::Image image;
    if (!PngCodec::Decode(path, image, error))
        return false;
    const uint32_t width = image.m_Width;
    const uint32_t height = image.m_Height;
    const auto& bytes = image.m_Samples;
    const bool deep = image.m_Depth == 16;
    World out = World::Uncleared(int(width), int(height), deep ? 32 : 8, PixelOrder::ARGB);
    const ByteTables& tables = ByteTables::Instance();
    for (uint32_t y = 0; y < height; ++y)
    {
        unsigned char* row = out.row(int(y));
        const unsigned char* samples = bytes.data() + std::size_t(y) * width * 4 * (deep ? 2 : 1);
        for (uint32_t x = 0; x < width; ++x)
        {
            // Files are red, green, blue, alpha; the world alpha, red, green, blue.
            if (!deep)
            {
                const unsigned char* in = samples + std::size_t(x) * 4;
                unsigned char* px = row + std::size_t(x) * 4;
                px[0] = in[3];
                px[1] = tables.premultiplied(in[0], in[3]);
                px[2] = tables.premultiplied(in[1], in[3]);
                px[3] = tables.premultiplied(in[2], in[3]);
                continue;
            }
            uint16_t s[4];
            std::memcpy(s, samples + std::size_t(x) * 8, sizeof s);
            const float alpha = s[3] / 65535.0f;
            const float argb[4] = {alpha, s[0] / 65535.0f * alpha, s[1] / 65535.0f * alpha, s[2] / 65535.0f * alpha};
            std::memcpy(row + std::size_t(x) * 16, argb, sizeof argb);
        }
    }
    world = std::move(out);
    return true;
}

bool PngFile::Write(const std::string& path, const World& world, std::string& error, Compression compression)
{
    if (world.empty() || world.width() <= 0 || world.height() <= 0)
    {
        error = "nothing to write: the image is empty";
        return false;
    }
    const int depth = world.bitsPerChannel() == 8 ? 8 : 16;
    const std::size_t width = std::size_t(world.width());
    PngCodec::Image image;
    auto& bytes = image.m_Samples;
    bytes.resize(width * std::size_t(world.height()) * 4 * (depth / 8));
    const ByteTables& tables = ByteTables::Instance();
    // Where alpha, red, green and blue sit in a world pixel.
    const bool argb = world.order() == PixelOrder::ARGB;
    const int at[4] = {argb ? 0 : 3, argb ? 1 : 2, argb ? 2 : 1, argb ? 3 : 0};
    const int bits = world.bitsPerChannel();
    for (int y = 0; y < world.height(); ++y)
    {
        const unsigned char* row = world.row(y);
        unsigned char* out = bytes.data() + std::size_t(y) * width * 4 * (depth / 8);
        for (std::size_t x = 0; x < width; ++x)
        {
            if (bits == 8)
            {
                const unsigned char* px = row + x * 4;
                const unsigned char alpha = px[at[0]];
                out[x * 4 + 0] = tables.straight(px[at[1]], alpha);
                out[x * 4 + 1] = tables.straight(px[at[2]], alpha);
                out[x * 4 + 2] = tables.straight(px[at[3]], alpha);
                out[x * 4 + 3] = tables.alpha(alpha);
                continue;
            }
            // Channels as fractions of full scale, as World::pixel gives them.
            float v[4];
            for (int c = 0; c < 4; ++c)
            {
                if (bits == 16)
                {
                    uint16_t raw;
                    std::memcpy(&raw, row + x * 8 + std::size_t(at[c]) * 2, 2);
                    v[c] = static_cast<float>(raw / 32768.0);
                }
                else
                {
                    std::memcpy(&v[c], row + x * 16 + std::size_t(at[c]) * 4, 4);
                }
            }
            const uint16_t s[4] = {uint16_t(ByteTables::Straight(v[1], v[0], 65535.0)),
                                   uint16_t(ByteTables::Straight(v[2], v[0], 65535.0)),
                                   uint16_t(ByteTables::Straight(v[3], v[0], 65535.0)),
                                   uint16_t(ByteTables::Alpha(v[0], 65535.0))};
            std::memcpy(out + x * 8, s, sizeof s);
        }
    }
    image.m_Width = uint32_t(world.width());
    image.m_Height = uint32_t(world.height());
    image.m_Depth = depth;
    return PngCodec::Encode(path, image, error, compression == Compression::Smallest);
}

} // namespace host
