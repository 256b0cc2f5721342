/*
 * Tests ordered dithering, which adds a tiled threshold map, scaled by spread, to each pixel
 * before the quantiser picks a colour. The map surfaces are checked against their numerators and,
 * for the power-of-two sizes, against a Bayer recursion. A probe that keeps every value exposes
 * the offset each pixel receives. Further tests cover a narrow image, the bitmap quantiser's own
 * use of the map, zero spread, and agreement with Reference::Ordered and Reference::OrderedBitmap.
 */
#include "imagelib/OrderedDithering.h"

#include "tests/imagelib/Reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using ImageLib::Pixel32;
using ImageLib::Surface;
namespace D = ImageLib::Dither;
namespace Q = ImageLib::Quantizers;

namespace Probe
{

// Answers every value as it is, so the result shows the offset each pixel received.
struct Keep
{
};
struct KeepPicker
{
    Pixel32 Pick(Pixel32 v) const
    {
        return v;
    }
};
inline KeepPicker Prepare(Keep const&, Surface<Pixel32> const&)
{
    return {};
}

} // namespace Probe

namespace
{

// The Bayer index matrix: M(1) = [0], M(2n) = [[4M, 4M + 2], [4M + 3, 4M + 1]].
std::vector<std::vector<int>> Bayer(int side)
{
    // side must be a power of two. Side 2 gives [[0, 2], [3, 1]], which plus one is the 2x2 map's
    // {1, 3}, {4, 2}.
    if (side == 1)
        return {{0}};
    auto const m = Bayer(side / 2);
    int const h = side / 2;
    std::vector<std::vector<int>> out(side, std::vector<int>(side));
    int const add[2][2] = {{0, 2}, {3, 1}};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            out[y][x] = 4 * m[y % h][x % h] + add[y / h][x / h];
    return out;
}

// Checks that a map is side × side with 16 bytes per pixel, does not own its storage, and holds
// numerator / divisor in every lane.
void ExpectMap(Surface<Pixel32> const& map, std::vector<std::vector<int>> const& numerators, float divisor,
               char const* name)
{
    uint32_t const side = uint32_t(numerators.size());
    ASSERT_EQ(map.Width(), side) << name;
    ASSERT_EQ(map.Height(), side) << name;
    EXPECT_EQ(map.RowStride(), side * 16u) << name;
    EXPECT_FALSE(map.Owns()) << name;
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_EQ(map.At(x, y).Lane(lane), float(numerators[y][x]) / divisor)
                    << name << " (" << x << ", " << y << ")";
}

} // namespace

TEST(BayerMaps, NumeratorsAndDivisors)
{
    ExpectMap(D::Bayer2x2Kernel, {{1, 3}, {4, 2}}, 4, "2x2");
    // The 2x2 map divides by 4 rather than 5, so its largest entry, at (0, 1), is exactly 1.
    EXPECT_EQ(D::Bayer2x2Kernel.At(0, 1).Red(), 1.0f);
    // The 3x3 map uses divisor 10 and does not come from the recursion.
    ExpectMap(D::Bayer3x3Kernel, {{3, 7, 4}, {6, 1, 9}, {2, 8, 5}}, 10, "3x3");
    ExpectMap(D::Bayer4x4Kernel, {{1, 9, 3, 11}, {13, 5, 15, 7}, {4, 12, 2, 10}, {16, 8, 14, 6}}, 17, "4x4");
    ExpectMap(D::Bayer8x8Kernel,
              {{1, 33, 9, 41, 3, 35, 11, 43},
               {49, 17, 57, 25, 51, 19, 59, 27},
               {13, 45, 5, 37, 15, 47, 7, 39},
               {61, 29, 53, 21, 63, 31, 55, 23},
               {4, 36, 12, 44, 2, 34, 10, 42},
               {52, 20, 60, 28, 50, 18, 58, 26},
               {16, 48, 8, 40, 14, 46, 6, 38},
               {64, 32, 56, 24, 62, 30, 54, 22}},
              65, "8x8");
    // The three tiling maps are the Bayer matrix plus one.
    struct Case
    {
        Surface<Pixel32> const* map;
        int side;
        float divisor;
    } const cases[] = {{&D::Bayer2x2Kernel, 2, 4}, {&D::Bayer4x4Kernel, 4, 17}, {&D::Bayer8x8Kernel, 8, 65}};
    for (auto const& c : cases)
    {
        auto m = Bayer(c.side);
        for (auto& row : m)
            for (int& v : row)
                ++v;
        // Only the power-of-two maps are checked against the recursion, each shifted up by one.
        ExpectMap(*c.map, m, c.divisor, "recursion");
    }
}

TEST(Ordered, OffsetsTileTheMapAndScaleWithSpread)
{
    // A zero image through a quantiser that keeps every value shows offset = threshold x spread.
    struct Case
    {
        Surface<Pixel32> const* map;
        float spread;
    } const cases[] = {{&D::Bayer2x2Kernel, 1.0f}, {&D::Bayer8x8Kernel, 0.5f}, {&D::Bayer4x4Kernel, -3.0f}};
    for (auto const& c : cases)
    {
        Surface<Pixel32> image = Fixtures::Filled(11, 10, Pixel32::zero);
        D::Ordered(image, *c.map, Probe::Keep{}, c.spread);
        uint32_t const side = c.map->Width();
        for (uint32_t y = 0; y < 10; ++y)
            for (uint32_t x = 0; x < 11; ++x)
            {
                // x % side and y % side tile the map. An 11 × 10 image leaves a partial tile for
                // every side, and a negative spread flips the sign of each offset.
                float const t = c.map->At(x % side, y % side).Red() * c.spread;
                ASSERT_TRUE(Fixtures::SameBits(image.At(x, y), Pixel32(t, t, t, t)))
                    << "side " << side << " (" << x << ", " << y << ")";
            }
    }
    // The 2x2 map with spread 1: even x, odd y gets the full 1.0; even x, even y 0.25.
    Surface<Pixel32> image = Fixtures::Filled(10, 2, Pixel32::zero);
    D::Ordered(image, D::Bayer2x2Kernel, Probe::Keep{}, 1.0f);
    EXPECT_EQ(image.At(8, 1).Blue(), 1.0f);
    EXPECT_EQ(image.At(8, 0).Alpha(), 0.25f);
    EXPECT_EQ(image.At(9, 0).Alpha(), 0.75f); // x = 9 uses column 1
}

TEST(Ordered, NarrowImageUsesTheFirstColumnsOnly)
{
    Surface<Pixel32> image = Fixtures::Filled(3, 1, Pixel32::zero);
    // A 3-wide image reaches only columns 0 to 2 of row 0, so nothing wraps.
    D::Ordered(image, D::Bayer8x8Kernel, Probe::Keep{}, 1.0f);
    EXPECT_EQ(image.At(0, 0).Red(), 1.0f / 65);
    EXPECT_EQ(image.At(1, 0).Red(), 33.0f / 65);
    EXPECT_EQ(image.At(2, 0).Red(), 9.0f / 65);
}

TEST(Ordered, BitmapComparesRedPlusAFifthOfTheMapAndIgnoresSpread)
{
    // Zero, negative and large spreads must all give the same bitmap.
    for (float spread : {0.0f, 1.0f, -5.0f, 100.0f})
    {
        // Red 0.5 plus a fifth of the 2x2 map gives 0.55, 0.65, 0.7 and 0.6 over its four cells.
        // Only 0.55 is not above 0.58.
        Surface<Pixel32> image = Fixtures::Filled(4, 4, Pixel32(0.3f, 0.5f, 0.9f, 0.1f));
        D::Ordered(image, D::Bayer2x2Kernel, Q::Bitmap{0.58f}, spread);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
            {
                bool const black = x % 2 == 0 && y % 2 == 0; // 0.55 is not above 0.58
                EXPECT_TRUE(Fixtures::SameBits(image.At(x, y), black ? Pixel32::alpha_zero : Pixel32::one))
                    << "(" << x << ", " << y << ") spread " << spread;
            }
    }
}

TEST(Ordered, ZeroSpreadIsPlainQuantisation)
{
    auto const source = Fixtures::NoisyImage(20, 9, 5);
    auto ordered = Fixtures::Copy(source);
    auto plain = Fixtures::Copy(source);
    D::Ordered(ordered, D::Bayer8x8Kernel, Q::PaletteQuant<13>{}, 0.0f);
    // Process quantises each pixel with no offset, and the zero-spread result must match it.
    Q::Process(plain, Q::PaletteQuant<13>{});
    EXPECT_EQ(Fixtures::Compare(plain, ordered), "");
}

TEST(Ordered, MatchesThePlainStatementForEveryMapAndQuantiser)
{
    auto const source = Fixtures::NoisyImage(29, 19, 17, -0.2f, 1.2f);
    Surface<Pixel32> const* maps[] = {&D::Bayer2x2Kernel, &D::Bayer4x4Kernel, &D::Bayer8x8Kernel};
    std::vector<Pixel32> custom;
    for (int i = 0; i < 9; ++i)
        custom.push_back(Pixel32(1.0f, float(i % 3) / 2, float(i / 3) / 2, 0.5f));
    for (auto const* map : maps)
    {
        for (float spread : {0.35f, -0.2f})
        {
            std::string const what = std::to_string(map->Width()) + "x" + std::to_string(spread);
            auto check = [&](auto&& quantiser, Reference::Pick const& pick, char const* q)
            {
                auto actual = Fixtures::Copy(source);
                auto expected = Fixtures::Copy(source);
                D::Ordered(actual, *map, quantiser, spread);
                Reference::Ordered(expected, *map, pick, spread);
                EXPECT_EQ(Fixtures::Compare(expected, actual), "") << what << " " << q;
            };
            check(Q::PaletteQuant<12>{}, Reference::ForPalette(ImageLib::GetPalette(ImageLib::HWPalette(12)), 16),
                  "EGA");
            check(Q::CustomPaletteQuant{custom.data(), 9}, Reference::ForPalette(custom.data(), 9), "custom");
            // Declared outside the call so that it outlives the pick ForOctree builds from it.
            std::vector<Pixel32> storage;
            Q::OctreeQuant<128> octree;
            check(octree, Reference::ForOctree(source, 128, storage), "octree 128");

            auto actual = Fixtures::Copy(source);
            auto expected = Fixtures::Copy(source);
            // The bitmap has its own reference, which takes no spread, because the bitmap result
            // does not depend on it.
            D::Ordered(actual, *map, Q::Bitmap{0.55f}, spread);
            Reference::OrderedBitmap(expected, *map, 0.55f);
            EXPECT_EQ(Fixtures::Compare(expected, actual), "") << what << " bitmap";
        }
    }
}
