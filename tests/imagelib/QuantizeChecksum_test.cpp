// Pins the output of every quantiser on every road, bit for bit, to checksums recorded from the
// straightforward implementation, so that work on speed cannot change a single result. Each row is
// one quantiser on one image: the checksum folds the images of all roads (and both directions of
// error diffusion) together.

#include "imagelib/Quantize.h"

#include "tests/imagelib/Reference.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using ImageLib::DitheringMode;
using ImageLib::Pixel32;
using ImageLib::Surface;

namespace
{

// Both images share this size; changing it changes every recorded checksum.
constexpr uint32_t kWidth = 96;
constexpr uint32_t kHeight = 72;

// Noise, runs, partial alpha, and a few values far outside 0..1, infinite or NaN.
Surface<Pixel32> Noisy()
{
    auto image = Fixtures::NoisyImage(kWidth, kHeight, 19, -0.2f, 1.2f);
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // Red 3 and green -2 lie outside 0..1; the next three put +inf in red, -inf in green and NaN
    // in blue, all on opaque pixels.
    image.At(5, 70) = Pixel32(1.0f, 3.0f, -2.0f, 0.5f);
    image.At(90, 69) = Pixel32(1.0f, inf, 0.5f, 0.5f);
    image.At(7, 68) = Pixel32(1.0f, 0.5f, -inf, 0.5f);
    image.At(60, 71) = Pixel32(1.0f, 0.5f, 0.5f, nan);
    return image;
}

// What the script bridge hands over for an 8-bit photograph: (b / 256) x 1.0039216, opaque,
// smooth areas with long runs of equal colours beside busy ones.
Surface<Pixel32> PhotoLike()
{
    Surface<Pixel32> image(kWidth, kHeight);
    auto lane = [](double v)
    {
        // Clamps to 0..1, rounds to a byte, then rescales. v = 0.5 gives 127.5, lround gives 128,
        // and 128 / 256 x 1.0039216 is about 0.50196. v = 1 gives 255 / 256 x 1.0039216, about
        // 1.0.
        long b = std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0);
        return float(b) / 256.0f * 1.0039216f;
    };
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            double const u = double(x) / kWidth, v = double(y) / kHeight;
            // Only the right half (x > 48) gets the ripple, which is added to red and green and
            // subtracted from blue.
            double const busy = x > kWidth / 2 ? 0.15 * std::sin(x * 1.7 + y * 2.3) * std::cos(x * 0.9 - y * 1.3) : 0.0;
            // In the top third (y < 24), red steps in sixths of the width, which makes long runs
            // of one value. For example, x = 20 gives u = 0.208, and floor(1.25) / 6 = 1/6.
            double const flat = y < kHeight / 3 ? std::floor(u * 6) / 6 : u;
            image.At(x, y) = Pixel32(1.0f, lane(0.2 + 0.6 * flat + busy), lane(0.5 + 0.4 * std::sin(v * 5) + busy),
                                     lane(0.8 - 0.5 * u * v - busy));
        }
    return image;
}

// Each byte is xored in, and the result is multiplied by a fixed odd constant, wrapping modulo
// 2^64. Raw bytes are hashed, so NaN payloads and the sign of zero count.
uint64_t Fold(uint64_t hash, void const* data, size_t size)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

// Runs the quantiser on fresh copies of the source, road after road, and folds every output into
// one hash; the order of modes and directions is part of the checksum.
uint64_t AllRoads(Surface<Pixel32> const& source, unsigned colours, Pixel32* palette)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    // Modes 1 and 11 select no road (see Quantize_test) and are left out.
    for (int mode : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14})
        for (bool serpentine : {false, true})
        {
            // Serpentine runs only for modes 2 to 10, the error-diffusion roads. Thirteen plain
            // runs plus nine serpentine ones fold 22 images into each row.
            if (serpentine && (mode < 2 || mode > 10))
                continue;
            auto image = Fixtures::Copy(source);
            // Ordered modes 12 to 14 get 0.3 as their value and all others 0.45.
            ImageLib::Quantize(image, colours, DitheringMode(mode), mode >= 12 ? 0.3f : 0.45f, serpentine, palette);
            // Only Width pixels of each row are folded, one row at a time.
            for (uint32_t y = 0; y < image.Height(); ++y)
                hash = Fold(hash, image.Row(y), sizeof(Pixel32) * image.Width());
        }
    return hash;
}

// Caller palettes: the 216 web colours, 256 scattered colours, and 40 with mixed alphas.
std::vector<Pixel32> WebPalette()
{
    std::vector<Pixel32> p;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p.push_back(Pixel32(1.0f, r / 5.0f, g / 5.0f, b / 5.0f));
    // This 217th entry, with alpha -1, ends the list, so only the 216 colours are candidates.
    p.push_back(Pixel32(-1.0f, 0, 0, 0));
    return p;
}

std::vector<Pixel32> ScatteredPalette(uint32_t count, bool mixedAlpha)
{
    std::vector<Pixel32> p;
    uint32_t s = 12345;
    auto next = [&]
    {
        // Steps a 32-bit linear congruential state. Its top 24 bits divided by 2^24 give a float
        // in [0, 1) with no rounding.
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1 << 24);
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        // A twin copies its original, alpha included, so position 6 keeps alpha 1.0 even though 6
        // is divisible by 3.
        float const alpha = mixedAlpha && i % 3 == 0 ? 0.5f : 1.0f;
        float const r = next(), g = next(), b = next();
        p.push_back(Pixel32(alpha, r, g, b));
        // At i = 5, 22, 39 and so on, the entry is pushed twice and i skips one, so count entries
        // result in all.
        if (i % 17 == 5 && i + 1 < count)
            p.push_back(p.back()), ++i; // equally near twins: the first must win
    }
    // Shorter lists need the alpha -1 terminator; a list of 256 ends at its length.
    if (count < 256)
        p.push_back(Pixel32(-1.0f, 0, 0, 0));
    return p;
}

// One expected checksum, with image and quantiser names, so that a row out of order is reported by
// name.
struct Row
{
    char const* image;
    char const* quantiser;
    uint64_t expected;
};

// Recorded from the implementation before any speed work (QX_RECORD_CHECKSUMS=1 prints the rows).
Row const kRows[] = {
    {"noisy", "colours 1", 0xECC05583C57C2225ull},      {"noisy", "colours 2", 0xB455836087DD34FAull},
    {"noisy", "colours 3", 0x203D207BFAD0053Bull},      {"noisy", "colours 4", 0x37BA6578FC77BDF9ull},
    {"noisy", "colours 5", 0x2237ABA1E2375F86ull},      {"noisy", "colours 6", 0xDED9660A3C6379B7ull},
    {"noisy", "colours 7", 0x91F2BEAC496B639Cull},      {"noisy", "colours 9", 0x7B755D160E07626Bull},
    {"noisy", "colours 10", 0x00CD32868C3E18C8ull},     {"noisy", "colours 11", 0x67D2ACB5721B92E4ull},
    {"noisy", "colours 12", 0x4872D62280A4B96Dull},     {"noisy", "colours 13", 0x9E2B4FE3683BC879ull},
    {"noisy", "colours 14", 0x20E3E4A857B1526Bull},     {"noisy", "colours 15", 0x642802F2758EEDBDull},
    {"noisy", "colours 16", 0x4D244A1E6600DFA5ull},     {"noisy", "colours 17", 0xE253ECA9E3394400ull},
    {"noisy", "colours 18", 0x6A87630E2603FEB5ull},     {"noisy", "colours 19", 0x43EEDC72B0701328ull},
    {"noisy", "colours 20", 0xD3DAC42800A1B2E3ull},     {"noisy", "colours 21", 0x8F98E91959D654AFull},
    {"noisy", "web 216", 0xA4AFA86EFBEBF847ull},        {"noisy", "scattered 256", 0x1F499762E2D5BC8Cull},
    {"noisy", "mixed alpha 40", 0x1544A1260D75E2EAull}, {"photo", "colours 1", 0x2AE2AFB999371B38ull},
    {"photo", "colours 2", 0xC6719C6FED6189C7ull},      {"photo", "colours 3", 0x32321559ACBFD507ull},
    {"photo", "colours 4", 0x40E8F112ACC672C6ull},      {"photo", "colours 5", 0x8069D247FCCF7F89ull},
    {"photo", "colours 6", 0xBC4924956F1581F0ull},      {"photo", "colours 7", 0x71E5228521E4F3E9ull},
    {"photo", "colours 9", 0x2E0DDBC221ED90C9ull},      {"photo", "colours 10", 0x73903A06532605CDull},
    {"photo", "colours 11", 0x70E527E40C40CFB8ull},     {"photo", "colours 12", 0x515120ACFB31385Full},
    {"photo", "colours 13", 0x4B015840373FF6BAull},     {"photo", "colours 14", 0xF7EBC120E2B42003ull},
    {"photo", "colours 15", 0x0ACA93A76C67DA55ull},     {"photo", "colours 16", 0xA1661325B2EEDE3Bull},
    {"photo", "colours 17", 0x1FCDA6F12A3827DDull},     {"photo", "colours 18", 0xBC187121AD8E97D7ull},
    {"photo", "colours 19", 0xD05D87042769542Dull},     {"photo", "colours 20", 0xE1F0B3C06272CC4Full},
    {"photo", "colours 21", 0x5EA8564C1001B642ull},     {"photo", "web 216", 0xEF7342014371F482ull},
    {"photo", "scattered 256", 0x9A04D46756D6C5BCull},  {"photo", "mixed alpha 40", 0x243F1CF5319E08F3ull},
};

} // namespace

TEST(QuantizeChecksum, EveryQuantiserOnEveryRoadGivesTheRecordedOutput)
{
    struct Image
    {
        char const* name;
        Surface<Pixel32> pixels;
    };
    // Rows run image by image, then quantiser by quantiser, the order kRows must follow.
    Image images[] = {{"noisy", Noisy()}, {"photo", PhotoLike()}};
    auto web = WebPalette();
    auto scattered = ScatteredPalette(256, false);
    auto mixed = ScatteredPalette(40, true);
    struct Quantiser
    {
        std::string name;
        unsigned colours;
        Pixel32* palette;
    };
    std::vector<Quantiser> quantisers;
    // Colours 8 selects nothing, so 20 codes plus three palettes give 23 rows per image and 46 in
    // all.
    for (unsigned colours = 1; colours <= 21; ++colours)
        if (colours != 8)
            quantisers.push_back({"colours " + std::to_string(colours), colours, nullptr});
    // Caller palettes pass colours 0, because a palette overrides colours.
    quantisers.push_back({"web 216", 0, web.data()});
    quantisers.push_back({"scattered 256", 0, scattered.data()});
    quantisers.push_back({"mixed alpha 40", 0, mixed.data()});

    // Any value of QX_RECORD_CHECKSUMS prints fresh rows in kRows' format instead of checking.
    bool const record = std::getenv("QX_RECORD_CHECKSUMS") != nullptr;
    size_t row = 0;
    for (auto const& image : images)
        for (auto const& q : quantisers)
        {
            uint64_t const actual = AllRoads(image.pixels, q.colours, q.palette);
            if (record)
            {
                std::printf("    {\"%s\", \"%s\", 0x%016" PRIX64 "ull},\n", image.name, q.name.c_str(), actual);
                continue;
            }
            // Stops before reading past kRows if quantisers were added; the name check catches
            // rows out of order.
            ASSERT_LT(row, std::size(kRows));
            EXPECT_EQ(std::string(kRows[row].image) + " / " + kRows[row].quantiser,
                      std::string(image.name) + " / " + q.name);
            EXPECT_EQ(kRows[row].expected, actual) << image.name << " / " << q.name;
            ++row;
        }
    if (!record)
    {
        // Catches rows left over in kRows after every quantiser has run.
        EXPECT_EQ(row, std::size(kRows));
    }
}
