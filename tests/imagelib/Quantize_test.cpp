/*
 * Checks Quantize as a dispatcher: the colours code picks a quantiser, and the mode picks a road.
 * The roads are no dithering, one of nine error-diffusion kernels, or one of three Bayer matrices.
 * The output must match running that quantiser and road directly. Codes and modes that select
 * nothing leave every bit unchanged, and a caller palette overrides colours. A failing octree
 * build throws before any pixel changes. Fixtures::Compare returning an empty string counts as a
 * match.
 */
#include "imagelib/ErrorDiffusion.h"
#include "imagelib/OrderedDithering.h"
#include "imagelib/Quantize.h"

#include "tests/imagelib/Reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

using ImageLib::DitheringMode;
using ImageLib::Pixel32;
using ImageLib::Quantize;
using ImageLib::Surface;
namespace D = ImageLib::Dither;
namespace Q = ImageLib::Quantizers;

namespace
{

Surface<Pixel32> Source()
{
    auto image = Fixtures::NoisyImage(19, 11, 23, -0.1f, 1.1f);
    image.At(3, 4).SetLane(2, std::numeric_limits<float>::quiet_NaN()); // must survive untouched
    return image;
}

// Casts any int to DitheringMode, including values outside the enum such as -1 or 1000.
DitheringMode Mode(int m)
{
    return DitheringMode(m);
}

} // namespace

TEST(Quantize, CombinationsThatSelectNothingChangeNothing)
{
    auto const source = Source();
    struct Case
    {
        unsigned colours;
        int mode;
    };
    std::vector<Case> cases;
    // Roads that exist, paired with colours codes outside 1..21 or equal to 8.
    for (int mode : {0, 2, 5, 10, 12, 14})
        for (unsigned colours : {0u, 8u, 22u, 23u, 1000u, 0xFFFFFFFFu})
            cases.push_back({colours, mode});
    // Valid colours codes, paired with modes 1, 11 and 15 and values outside the enum.
    for (int mode : {1, 11, 15, -1, -2, 1000})
        for (unsigned colours : {1u, 2u, 7u, 9u, 21u})
            cases.push_back({colours, mode});
    for (auto const& c : cases)
    {
        auto image = Fixtures::Copy(source);
        Quantize(image, c.colours, Mode(c.mode), 0.5f, true, nullptr);
        EXPECT_EQ(Fixtures::Compare(source, image), "") << "colours " << c.colours << " mode " << c.mode;
    }
    // Modes that select no road change nothing even with a palette.
    Pixel32 palette[2] = {{1, 0, 0, 0}, {-1, -1, -1, -1}};
    // The palette is one black entry and then an alpha -1 terminator, yet these modes still pick
    // no road.
    for (int mode : {1, 11, 15, -1})
    {
        auto image = Fixtures::Copy(source);
        Quantize(image, 1, Mode(mode), 0.5f, false, palette);
        EXPECT_EQ(Fixtures::Compare(source, image), "") << "palette, mode " << mode;
    }
}

TEST(Quantize, EachCodeAndModeReachesItsRoadQuantiserAndKernel)
{
    auto const source = Source();
    float const value = 0.4f;
    using Road = std::function<void(Surface<Pixel32>&)>;
    auto roads = [&](auto makeQuantiser)
    {
        std::vector<std::pair<int, Road>> list;
        list.push_back({0, [=](Surface<Pixel32>& im)
                        {
                            auto q = makeQuantiser();
                            Q::Process(im, q);
                        }});
        // Modes 2 to 10 in this order, so mode 2 is Floyd-Steinberg and mode 10 Stevenson-Arce.
        Surface<Pixel32> const* diffusion[] = {
            &D::FloydSteinbergKernel, &D::JarvisJudiceKernel, &D::StuckiKernel,
            &D::AtkinsonKernel,       &D::BurkesKernel,       &D::SierraKernel,
            &D::Sierra2Kernel,        &D::Sierra3Kernel,      &D::StevensonArceKernel};
        for (int i = 0; i < 9; ++i)
        {
            Surface<Pixel32> const* k = diffusion[i];
            list.push_back({2 + i, [=](Surface<Pixel32>& im)
                            {
                                auto q = makeQuantiser();
                                // This true matches the serpentine flag that check passes to
                                // Quantize.
                                D::ErrorDiffusion(im, *k, q, true);
                            }});
        }
        // Modes 12 to 14 are the 2x2, 4x4 and 8x8 Bayer matrices, with value as their parameter.
        Surface<Pixel32> const* bayer[] = {&D::Bayer2x2Kernel, &D::Bayer4x4Kernel, &D::Bayer8x8Kernel};
        for (int i = 0; i < 3; ++i)
        {
            Surface<Pixel32> const* k = bayer[i];
            list.push_back({12 + i, [=](Surface<Pixel32>& im)
                            {
                                auto q = makeQuantiser();
                                D::Ordered(im, *k, q, value);
                            }});
        }
        return list;
    };
    auto check = [&](unsigned colours, auto makeQuantiser)
    {
        for (auto const& road : roads(makeQuantiser))
        {
            auto expected = Fixtures::Copy(source);
            auto actual = Fixtures::Copy(source);
            road.second(expected);
            Quantize(actual, colours, Mode(road.first), value, true, nullptr);
            EXPECT_EQ(Fixtures::Compare(expected, actual), "") << "colours " << colours << " mode " << road.first;
        }
    };
    // Each road builds its own quantiser, as Quantize does (octree quantisers cannot be copied).
    check(1, [=] { return Q::Bitmap{value}; });
    // Codes 2 and 7 build octrees of 8 and 256 colours.
    check(2, [] { return Q::OctreeQuant<8>{}; });
    check(7, [] { return Q::OctreeQuant<256>{}; });
    // Codes 9 to 21 pick hardware palette code - 8: 9 gives 1, 13 gives 5 and 21 gives 13.
    check(9, [] { return Q::PaletteQuant<1>{}; });
    check(13, [] { return Q::PaletteQuant<5>{}; });
    check(20, [] { return Q::PaletteQuant<12>{}; });
    check(21, [] { return Q::PaletteQuant<13>{}; });
}

TEST(Quantize, ACallerPaletteOverridesColoursAndEndsAtTheFirstAlphaOfMinusOne)
{
    auto const source = Source();
    std::vector<Pixel32> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = Pixel32(1.0f, float(i % 16) / 15, float(i / 16) / 15, float((i * 7) % 16) / 15);

    // Takes the palette by value, so each call uses its own edited copy; expectedCount is the
    // length the list should end at.
    auto quantiseWith = [&](std::vector<Pixel32> p, unsigned colours, uint32_t expectedCount)
    {
        auto actual = Fixtures::Copy(source);
        auto expected = Fixtures::Copy(source);
        Quantize(actual, colours, DitheringMode::FloydSteinberg, 0.5f, false, p.data());
        D::ErrorDiffusion(expected, D::FloydSteinbergKernel, Q::CustomPaletteQuant{p.data(), expectedCount}, false);
        return Fixtures::Compare(expected, actual);
    };
    EXPECT_EQ(quantiseWith(palette, 1, 256), "") << "256 entries, no terminator";
    EXPECT_EQ(quantiseWith(palette, 9, 256), "") << "colours does not matter";
    EXPECT_EQ(quantiseWith(palette, 0, 256), "") << "not even colours 0";
    auto ended = palette;
    // Only an alpha of exactly -1 ends the list, leaving entries 0 to 39; -0.999 below does not
    // end it.
    ended[40].SetLane(0, -1.0f); // a valid colour, but its alpha ends the list
    EXPECT_EQ(quantiseWith(ended, 1, 40), "");
    auto notEnded = palette;
    notEnded[40].SetLane(0, -0.999f);
    EXPECT_EQ(quantiseWith(notEnded, 1, 256), "");
}

TEST(Quantize, AnEmptyCallerPaletteCopiesItsTerminatorEverywhere)
{
    auto image = Source();
    // Alpha -1 in the first entry leaves no candidates, so every pixel takes entry 0's bits,
    // colour lanes included.
    Pixel32 palette[1] = {{-1.0f, 0.25f, 0.5f, 0.75f}};
    Quantize(image, 3, DitheringMode::NoDither, 0.5f, false, palette);
    for (uint32_t y = 0; y < image.Height(); ++y)
        for (uint32_t x = 0; x < image.Width(); ++x)
            ASSERT_TRUE(Fixtures::SameBits(image.At(x, y), palette[0]));
}

TEST(Quantize, HardwarePaletteSixGivesOnlyItsFourColours)
{
    auto image = Source();
    // Code 14 picks PaletteQuant<6> (14 - 8), whose palette has four entries.
    Quantize(image, 14, DitheringMode::Bayer4x4, 0.3f, false, nullptr);
    Pixel32 const* cga = ImageLib::GetPalette(ImageLib::HWPalette(6));
    for (uint32_t y = 0; y < image.Height(); ++y)
        for (uint32_t x = 0; x < image.Width(); ++x)
        {
            bool found = false;
            for (int i = 0; i < 4; ++i)
                found = found || Fixtures::SameBits(image.At(x, y), cga[i]);
            ASSERT_TRUE(found) << Fixtures::Describe(image.At(x, y));
        }
}

TEST(Quantize, AFailedOctreeBuildThrowsBeforeAnyPixelChanges)
{
    // The tree cannot count this many pixels; the wrapped pixel must stay as it was.
    alignas(16) Pixel32 pixel(0.5f, 0.25f, 0.125f, 0.0625f);
    Surface<Pixel32> huge(0xFFFFFFFFu, 0xFFFFFFFFu, &pixel, 16);
    // Code 7 builds the 256-colour octree, which must throw std::bad_alloc here.
    EXPECT_THROW(Quantize(huge, 7, DitheringMode::FloydSteinberg, 0.5f, false, nullptr), std::bad_alloc);
    EXPECT_TRUE(Fixtures::SameBits(pixel, Pixel32(0.5f, 0.25f, 0.125f, 0.0625f)));
    // The throw must also leave no pool blocks allocated.
    EXPECT_EQ(ImageLib::OctreeQuantEngine::PoolBlockCount(), 0);
}

TEST(Quantize, EmptyImagesAreLeftAloneOnEveryRoad)
{
    for (int mode : {0, 2, 14})
        for (unsigned colours : {1u, 2u, 7u, 13u})
        {
            // Width 0 over null data: every road must return and leave the width at 0.
            Surface<Pixel32> image(0, 4, nullptr, 0);
            Quantize(image, colours, Mode(mode), 0.5f, true, nullptr);
            EXPECT_EQ(image.Width(), 0u);
        }
}
