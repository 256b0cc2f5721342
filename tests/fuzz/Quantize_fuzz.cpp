// Quantisation with any size, row stride, quantiser, road, value, palette and pixel values, special
// floats included. Rows are padded and the image is followed by guard bytes: neither may change, and
// a combination that names no quantiser or no road must leave the whole image as it was.

#include "imagelib/Quantize.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using ImageLib::DitheringMode;
using ImageLib::Pixel32;

constexpr size_t kGuardBytes = 64;
constexpr unsigned char kMarker = 0xA5;

float SpecialFloat(FuzzedDataProvider& in)
{
    static float const values[] = {0.0f,
                                   -0.0f,
                                   1.0f,
                                   -1.0f,
                                   0.5f,
                                   2.0f,
                                   1e30f,
                                   -1e30f,
                                   std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::lowest(),
                                   std::numeric_limits<float>::denorm_min(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN()};
    return in.PickValueInArray(values);
}

// A lane value: mostly an ordinary 8-bit level, sometimes a special float, sometimes any bit pattern.
float Lane(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange<int>(0, 3))
    {
    case 0: return SpecialFloat(in);
    case 1:
    {
        uint32_t const bits = in.ConsumeIntegral<uint32_t>();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default: return in.ConsumeIntegral<uint8_t>() / 255.0f;
    }
}

Pixel32 AnyPixel(FuzzedDataProvider& in)
{
    float const a = Lane(in), r = Lane(in), g = Lane(in), b = Lane(in);
    return Pixel32(a, r, g, b);
}

bool NamesAQuantiser(unsigned colours, bool hasPalette)
{
    return hasPalette || colours == 1 || (colours >= 2 && colours <= 7) || (colours >= 9 && colours <= 21);
}

bool NamesARoad(int32_t mode)
{
    return mode == 0 || (mode >= 2 && mode <= 10) || (mode >= 12 && mode <= 14);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    uint32_t const width = in.ConsumeIntegralInRange<uint32_t>(0, 40);
    uint32_t const height = in.ConsumeIntegralInRange<uint32_t>(0, 40);
    // Rows start on 16-byte boundaries, as Quantize requires; some carry padding after their pixels.
    uint64_t const stride = uint64_t(width) * sizeof(Pixel32) + 16 * in.ConsumeIntegralInRange<uint64_t>(0, 3);
    unsigned const colours =
        in.ConsumeBool() ? in.ConsumeIntegralInRange<unsigned>(0, 23) : in.ConsumeIntegral<unsigned>();
    int32_t const mode = in.ConsumeBool() ? in.ConsumeIntegralInRange<int32_t>(-1, 16) : in.ConsumeIntegral<int32_t>();
    float const value = in.ConsumeBool() ? SpecialFloat(in) : in.ConsumeFloatingPoint<float>();
    bool const serpentine = in.ConsumeBool();

    // The caller's palette ends at the first alpha of exactly -1.0 or after 256 entries; a shorter
    // one always carries its end marker.
    std::vector<Pixel32> palette;
    bool const hasPalette = in.ConsumeBool();
    if (hasPalette)
    {
        size_t const entries = in.ConsumeIntegralInRange<size_t>(0, 256);
        for (size_t i = 0; i < entries; ++i)
            palette.push_back(AnyPixel(in));
        if (entries < 256)
            palette.emplace_back(-1.0f, 0.0f, 0.0f, 0.0f);
    }

    size_t const imageBytes = size_t(stride) * height;
    size_t const bufferBytes = imageBytes + kGuardBytes;
    std::unique_ptr<unsigned char, decltype(&std::free)> buffer(
        static_cast<unsigned char*>(std::aligned_alloc(16, (bufferBytes + 15) / 16 * 16)), &std::free);
    std::memset(buffer.get(), kMarker, bufferBytes);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            Pixel32 const pixel = AnyPixel(in);
            std::memcpy(buffer.get() + y * stride + x * sizeof(Pixel32), &pixel, sizeof pixel);
        }
    std::vector<unsigned char> const before(buffer.get(), buffer.get() + bufferBytes);

    ImageLib::Surface<Pixel32> image(width, height, reinterpret_cast<Pixel32*>(buffer.get()), stride);
    try
    {
        ImageLib::Quantize(image, colours, DitheringMode(mode), value, serpentine,
                           hasPalette ? palette.data() : nullptr);
    }
    catch (std::bad_alloc const&)
    {
        // Only an octree that cannot get its nodes throws, and it does so before writing a pixel.
    }

    unsigned char const* after = buffer.get();
    if (!NamesAQuantiser(colours, hasPalette) || !NamesARoad(mode))
    {
        if (std::memcmp(before.data(), after, bufferBytes) != 0)
            std::abort();
        return 0;
    }
    for (uint32_t y = 0; y < height; ++y)
        for (uint64_t i = uint64_t(width) * sizeof(Pixel32); i < stride; ++i)
            if (after[y * stride + i] != kMarker)
                std::abort();
    for (size_t i = imageBytes; i < bufferBytes; ++i)
        if (after[i] != kMarker)
            std::abort();
    return 0;
}
