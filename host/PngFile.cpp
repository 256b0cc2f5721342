#include "host/PngFile.h"

#include "host/PngCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace host
{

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
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            float v[4];
            for (int c = 0; c < 4; ++c)
            {
                const std::size_t at = (std::size_t(y) * width + x) * 4 + c;
                if (deep)
                {
                    uint16_t s;
                    std::memcpy(&s, bytes.data() + at * 2, 2);
                    v[c] = s / 65535.0f;
                }
                else
                {
                    v[c] = bytes[at] / 255.0f;
                }
            }
            out.setPixel(int(x), int(y), Rgba{v[0] * v[3], v[1] * v[3], v[2] * v[3], v[3]});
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
    const double full = depth == 8 ? 255.0 : 65535.0;
    const std::size_t width = std::size_t(world.width());
    PngCodec::Image image;
    auto& bytes = image.m_Samples;
    bytes.resize(width * std::size_t(world.height()) * 4 * (depth / 8));
    for (int y = 0; y < world.height(); ++y)
        for (int x = 0; x < world.width(); ++x)
        {
            const Rgba p = world.pixel(x, y);
            const float a = std::clamp(p.a, 0.0f, 1.0f);
            const float v[4] = {a > 0 ? p.r / a : 0, a > 0 ? p.g / a : 0, a > 0 ? p.b / a : 0, a};
            for (int c = 0; c < 4; ++c)
            {
                const double scaled = std::round(std::clamp(double(v[c]), 0.0, 1.0) * full);
                const std::size_t at = (std::size_t(y) * width + std::size_t(x)) * 4 + std::size_t(c);
                if (depth == 8)
                {
                    bytes[at] = static_cast<unsigned char>(scaled);
                }
                else
                {
                    const uint16_t s = static_cast<uint16_t>(scaled);
                    std::memcpy(bytes.data() + at * 2, &s, 2);
                }
            }
        }
    image.m_Width = uint32_t(world.width());
    image.m_Height = uint32_t(world.height());
    image.m_Depth = depth;
    return PngCodec::Encode(path, image, error, compression == Compression::Smallest);
}

} // namespace host
