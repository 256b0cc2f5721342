/*
 * Tests error diffusion, which spreads each pixel's quantisation error over later pixels by a
 * kernel's weights. Each probe in Probe pairs a settings type with a picker that Prepare builds
 * from it and the image. SpreadMarked moves only one marked pixel's error, Fixed records every
 * value and answers one colour, and Keep records and returns each value. Kernels pairs each
 * library kernel with its numerators and divisor, and Origin finds the current pixel's column, so
 * the spread test can build the expected image by hand. Other tests trace visiting order,
 * accumulation, the alpha lane, empty images and agreement with Reference::ErrorDiffusion.
 */
#include "imagelib/ErrorDiffusion.h"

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

// Sends the error of one marked pixel (red at least 0.9) and keeps every other value, so that
// every other pixel's error is exactly zero and the kernel's shares show in the result.
struct SpreadMarked
{
};
// Only the marked pixel is replaced by zero and so loses its whole value. The largest kernel
// weight is Sierra3's 2/4, so a pixel that receives one share stays below 0.9 and is kept with
// zero error.
struct SpreadMarkedPicker
{
    Pixel32 Pick(Pixel32 v) const
    {
        return v.Red() >= 0.9f ? Pixel32::zero : v;
    }
};
inline SpreadMarkedPicker Prepare(SpreadMarked const&, Surface<Pixel32> const&)
{
    return {};
}

// Records every value it is asked about, in order, and answers a fixed colour.
struct Fixed
{
    Pixel32 colour;
    // The probe does not own this vector. Each picker copies the pointer and appends to it, so the
    // vector must outlive every ErrorDiffusion call made with the probe.
    std::vector<Pixel32>* seen;
};
struct FixedPicker
{
    Pixel32 colour;
    std::vector<Pixel32>* seen;
    Pixel32 Pick(Pixel32 v) const
    {
        seen->push_back(v);
        return colour;
    }
};
inline FixedPicker Prepare(Fixed const& q, Surface<Pixel32> const&)
{
    return {q.colour, q.seen};
}

// Records every value and answers it unchanged, so no error moves anywhere.
struct Keep
{
    std::vector<Pixel32>* seen;
};
struct KeepPicker
{
    std::vector<Pixel32>* seen;
    Pixel32 Pick(Pixel32 v) const
    {
        seen->push_back(v);
        return v;
    }
};
inline KeepPicker Prepare(Keep const& q, Surface<Pixel32> const&)
{
    return {q.seen};
}

} // namespace Probe

namespace
{

struct KernelSpec
{
    char const* name;
    Surface<Pixel32> const* kernel;
    uint32_t width, height;
    float divisor;
    std::vector<std::vector<int>> rows; // numerators; the origin is the first positive entry of row 0
};

// Built once, on the first call. In every kernel the origin entry is 1, and the first test expects
// the surface to hold 1 over the divisor there too.
std::vector<KernelSpec> const& Kernels()
{
    static std::vector<KernelSpec> const kernels = {
        {"FloydSteinberg", &D::FloydSteinbergKernel, 3, 2, 16, {{0, 1, 7}, {3, 5, 1}}},
        {"JarvisJudice", &D::JarvisJudiceKernel, 5, 3, 48, {{0, 0, 1, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}}},
        {"Stucki", &D::StuckiKernel, 5, 3, 42, {{0, 0, 1, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}},
        {"Atkinson", &D::AtkinsonKernel, 4, 3, 8, {{0, 1, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}}},
        {"Burkes", &D::BurkesKernel, 5, 2, 32, {{0, 0, 1, 8, 4}, {2, 4, 8, 4, 2}}},
        {"Sierra", &D::SierraKernel, 5, 3, 32, {{0, 0, 1, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}}},
        {"Sierra2", &D::Sierra2Kernel, 5, 2, 16, {{0, 0, 1, 4, 3}, {1, 2, 3, 2, 1}}},
        {"Sierra3", &D::Sierra3Kernel, 3, 2, 4, {{0, 1, 2}, {1, 1, 0}}},
        {"StevensonArce",
         &D::StevensonArceKernel,
         7,
         4,
         200,
         {{0, 0, 0, 1, 0, 32, 0}, {12, 0, 26, 0, 30, 0, 16}, {0, 12, 0, 26, 0, 12, 0}, {5, 0, 12, 0, 12, 0, 5}}},
    };
    return kernels;
}

// For Floyd-Steinberg's row 0 {0, 1, 7} the origin is column 1, so only the 7 lies ahead on that
// row. A row 0 with no positive entry returns width, which leaves no row-0 shares.
int Origin(KernelSpec const& k)
{
    for (int x = 0; x < int(k.width); ++x)
        if (k.rows[0][x] > 0)
            return x;
    return int(k.width);
}

} // namespace

TEST(ErrorDiffusionKernels, WeightsAreNumeratorsOverDivisorInEveryLane)
{
    for (auto const& k : Kernels())
    {
        Surface<Pixel32> const& s = *k.kernel;
        ASSERT_EQ(s.Width(), k.width) << k.name;
        ASSERT_EQ(s.Height(), k.height) << k.name;
        EXPECT_EQ(s.RowStride(), k.width * 16u) << k.name;
        EXPECT_EQ(s.BitsPerChannel(), 32u) << k.name;
        EXPECT_FALSE(s.Owns()) << k.name;
        int applied = 0;
        for (uint32_t y = 0; y < k.height; ++y)
        {
            for (uint32_t x = 0; x < k.width; ++x)
            {
                float const expected = float(k.rows[y][x]) / k.divisor;
                for (int lane = 0; lane < 4; ++lane)
                    EXPECT_EQ(s.At(x, y).Lane(lane), expected) << k.name << " (" << x << ", " << y << ")";
                // Only the entries right of the origin on row 0, plus every entry on lower rows,
                // carry error. For Floyd-Steinberg that is 7 + 3 + 5 + 1 = 16, the divisor.
                if (y > 0 || int(x) > Origin(k))
                    applied += k.rows[y][x];
            }
        }
        // Atkinson's six ones sum to 6 against a divisor of 8, so it passes on three quarters of
        // the error. Every other kernel passes on all of it.
        EXPECT_EQ(float(applied), std::string(k.name) == "Atkinson" ? 6.0f : k.divisor) << k.name;
    }
}

TEST(ErrorDiffusion, EachKernelSpreadsOnePixelsErrorByItsSharesAndDropsWhatFallsOutside)
{
    // One marked pixel on a 9 x 6 image at the centre, at each edge, in the last rows, on even and
    // odd rows with and without serpentine; mirrored rows use the kernel reflected about its origin.
    struct Spot
    {
        int x, y;
    } const spots[] = {{4, 0}, {0, 2}, {8, 2}, {1, 1}, {7, 3}, {4, 5}, {3, 4}, {5, 3}};
    uint32_t const W = 9, H = 6;
    for (auto const& k : Kernels())
    {
        int const c0 = Origin(k);
        for (auto const& spot : spots)
        {
            for (bool serpentine : {false, true})
            {
                Surface<Pixel32> image = Fixtures::Filled(W, H, Pixel32::zero);
                image.At(spot.x, spot.y) = Pixel32::one;
                D::ErrorDiffusion(image, *k.kernel, Probe::SpreadMarked{}, serpentine);

                Surface<Pixel32> expected = Fixtures::Filled(W, H, Pixel32::zero);
                // Mirroring depends only on the marked pixel's own row. With serpentine on, an odd
                // source row flips the horizontal offsets of every kernel row below it as well.
                int const dir = serpentine && spot.y % 2 == 1 ? -1 : 1;
                for (int ky = 0; ky < int(k.height); ++ky)
                {
                    // Row 0 starts right of the origin. The origin gets nothing, because the
                    // marked pixel itself becomes zero, which the all-zero expected image already
                    // holds.
                    for (int kx = ky == 0 ? c0 + 1 : 0; kx < int(k.width); ++kx)
                    {
                        // For example, Floyd-Steinberg at (4, 0) without mirroring puts 7/16 at
                        // (5, 0) and 3, 5 and 1 sixteenths at (3, 1), (4, 1) and (5, 1).
                        int const tx = spot.x + dir * (kx - c0), ty = spot.y + ky;
                        // Shares that fall past either side or below the last row are dropped, not
                        // moved elsewhere. ty cannot go negative, because ky starts at 0.
                        if (k.rows[ky][kx] == 0 || tx < 0 || tx >= int(W) || ty >= int(H))
                            continue;
                        float const w = float(k.rows[ky][kx]) / k.divisor;
                        // The marked pixel is one in every lane and its pick is zero, so each lane
                        // receives exactly w.
                        expected.At(tx, ty) = Pixel32(w, w, w, w);
                    }
                }
                EXPECT_EQ(Fixtures::Compare(expected, image), "")
                    << k.name << " at (" << spot.x << ", " << spot.y << ") serpentine " << serpentine;
            }
        }
    }
}

TEST(ErrorDiffusion, FloydSteinbergMirroredRowSendsItsSharesTheOtherWay)
{
    Surface<Pixel32> image = Fixtures::Filled(5, 3, Pixel32::zero);
    image.At(2, 1) = Pixel32::one;
    // Row 1 is odd, so with serpentine it runs right to left and the 7/16 share lands at x 1. The
    // row below gets 3, 5 and 1 sixteenths at x 3, 2 and 1, the reverse of the usual left, centre,
    // right.
    D::ErrorDiffusion(image, D::FloydSteinbergKernel, Probe::SpreadMarked{}, true);
    EXPECT_EQ(image.At(1, 1).Red(), 7.0f / 16); // left of it, processed next
    EXPECT_EQ(image.At(3, 2).Red(), 3.0f / 16);
    EXPECT_EQ(image.At(2, 2).Red(), 5.0f / 16);
    EXPECT_EQ(image.At(1, 2).Red(), 1.0f / 16);
    EXPECT_EQ(image.At(3, 1).Red(), 0.0f); // already processed
    EXPECT_EQ(image.At(2, 1).Red(), 0.0f);
}

TEST(ErrorDiffusion, AccumulatesSharesInProcessingOrder)
{
    // Every pixel is replaced by zero, so its whole value, with what it received, moves on.
    //   input   1    0.5  0.25        each value below is worked out by hand from the weights
    //           1/8  0    0.75
    struct Case
    {
        bool serpentine;
        std::vector<float> seen; // in visiting order
    } const cases[] = {
        {false, {1.0f, 0.9375f, 0.66015625f, 0.61328125f, 0.74755859375f, 1.341949462890625f}},
        {true, {1.0f, 0.9375f, 0.66015625f, 1.014892578125f, 0.9232635498046875f, 1.01720905303955078125f}},
    };
    float const input[6] = {1.0f, 0.5f, 0.25f, 0.125f, 0.0f, 0.75f};
    for (auto const& c : cases)
    {
        Surface<Pixel32> image(3, 2);
        for (int i = 0; i < 6; ++i)
            image.At(i % 3, i / 3) = Pixel32(0, input[i], 0, 0);
        std::vector<Pixel32> seen;
        D::ErrorDiffusion(image, D::FloydSteinbergKernel, Probe::Fixed{Pixel32::zero, &seen}, c.serpentine);
        ASSERT_EQ(seen.size(), 6u);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(seen[i].Red(), c.seen[i]) << "visit " << i << " serpentine " << c.serpentine;
    }
}

TEST(ErrorDiffusion, VisitsRowsTopDownAndOddRowsBackwardsOnlyWhenSerpentine)
{
    for (bool serpentine : {false, true})
    {
        Surface<Pixel32> image(3, 3);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                image.At(x, y) = Pixel32(0, float(x), float(y), 0);
        std::vector<Pixel32> seen;
        // Keep returns each value unchanged, so no error moves and each recorded value still holds
        // red x and green y. This works even with the kernel that reaches farthest.
        D::ErrorDiffusion(image, D::StevensonArceKernel, Probe::Keep{&seen}, serpentine);
        std::vector<int> order;
        for (auto const& p : seen)
            order.push_back(int(p.Green()) * 10 + int(p.Red()));
        std::vector<int> const expected = serpentine ? std::vector<int>{0, 1, 2, 12, 11, 10, 20, 21, 22}
                                                     : std::vector<int>{0, 1, 2, 10, 11, 12, 20, 21, 22};
        EXPECT_EQ(order, expected) << "serpentine " << serpentine;
    }
}

TEST(ErrorDiffusion, WorkedExamplesWithRealQuantisers)
{
    {
        SCOPED_TRACE("bitmap 0.5 on grey 0.5: equality is not above the threshold");
        Surface<Pixel32> image = Fixtures::Filled(2, 2, Pixel32(1, 0.5f, 0.5f, 0.5f));
        // (0, 0) sits exactly at 0.5, is not above the threshold and becomes black. The
        // checkerboard then follows from the errors that it and its neighbours pass on.
        D::ErrorDiffusion(image, D::FloydSteinbergKernel, Q::Bitmap{0.5f}, false);
        EXPECT_TRUE(Fixtures::SameBits(image.At(0, 0), Pixel32::alpha_zero));
        EXPECT_TRUE(Fixtures::SameBits(image.At(1, 0), Pixel32::one));
        EXPECT_TRUE(Fixtures::SameBits(image.At(0, 1), Pixel32::one));
        EXPECT_TRUE(Fixtures::SameBits(image.At(1, 1), Pixel32::alpha_zero));
    }
    {
        SCOPED_TRACE("a single pixel is quantised and its error goes nowhere");
        Surface<Pixel32> image = Fixtures::Filled(1, 1, Pixel32(1, 0.3f, 0.9f, 0.1f));
        // On a 1 × 1 image every kernel offset lands outside, so the result is just the palette
        // pick.
        D::ErrorDiffusion(image, D::StevensonArceKernel, Q::PaletteQuant<12>{}, true);
        EXPECT_TRUE(Fixtures::SameBits(image.At(0, 0), ImageLib::GetPalette(ImageLib::HWPalette(12))[10])); // 55FF55
    }
    {
        SCOPED_TRACE("the alpha lane carries error too");
        // Alpha 0.5 against opaque black: the next pixel sees 0.5 + 7/16 x (0.5 - 1).
        Surface<Pixel32> image = Fixtures::Filled(2, 1, Pixel32(0.5f, 0, 0, 0));
        std::vector<Pixel32> seen;
        D::ErrorDiffusion(image, D::FloydSteinbergKernel, Probe::Fixed{Pixel32::alpha_zero, &seen}, false);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].Alpha(), 0.28125f);
        // Red starts at 0 and the pick's red is 0, so no red error moves to the next pixel.
        EXPECT_EQ(seen[1].Red(), 0.0f);
    }
}

TEST(ErrorDiffusion, EmptyImagesAreLeftAlone)
{
    for (auto size : {std::pair<uint32_t, uint32_t>{0, 3}, {3, 0}})
    {
        // Each size has a zero width or height and no pixel storage at all.
        Surface<Pixel32> image(size.first, size.second, nullptr, 0);
        Q::OctreeQuant<8> octree;
        D::ErrorDiffusion(image, D::FloydSteinbergKernel, octree, true);
        EXPECT_EQ(octree.engine.Palette()[0].Alpha(), -1.0f); // built, from no pixels
        // This bitmap pass runs without serpentine and only has to return; nothing is checked
        // after it.
        D::ErrorDiffusion(image, D::FloydSteinbergKernel, Q::Bitmap{0.5f}, false);
    }
}

TEST(ErrorDiffusion, MatchesThePlainStatementForEveryKernelAndQuantiser)
{
    auto const source = Fixtures::NoisyImage(23, 13, 11, -0.2f, 1.2f);
    std::vector<Pixel32> custom;
    for (int i = 0; i < 37; ++i)
        custom.push_back(Pixel32(i % 5 == 0 ? 0.5f : 1.0f, float(i % 4) / 3, float(i % 7) / 6, float(i % 3) / 2));
    for (auto const& k : Kernels())
    {
        for (bool serpentine : {false, true})
        {
            std::string const what = std::string(k.name) + (serpentine ? " serpentine" : "");
            // Runs the quantiser and the matching reference pick on separate copies of the source
            // and requires the two images to be identical.
            auto check = [&](auto&& quantiser, Reference::Pick const& pick, char const* q)
            {
                auto actual = Fixtures::Copy(source);
                auto expected = Fixtures::Copy(source);
                D::ErrorDiffusion(actual, *k.kernel, quantiser, serpentine);
                Reference::ErrorDiffusion(expected, *k.kernel, pick, serpentine);
                EXPECT_EQ(Fixtures::Compare(expected, actual), "") << what << " " << q;
            };
            check(
                Q::Bitmap{0.45f}, [](Pixel32 v) { return Reference::BitmapPick(0.45f, v); }, "bitmap");
            check(Q::PaletteQuant<5>{}, Reference::ForPalette(ImageLib::GetPalette(ImageLib::HWPalette(5)), 16), "C64");
            check(Q::PaletteQuant<1>{}, Reference::ForPalette(ImageLib::GetPalette(ImageLib::HWPalette(1)), 8),
                  "3-bit");
            check(Q::CustomPaletteQuant{custom.data(), 37}, Reference::ForPalette(custom.data(), 37), "custom");
            // Declared outside the call so that it outlives the pick ForOctree builds from it. A
            // fresh OctreeQuant is made for each kernel and direction.
            std::vector<Pixel32> storage;
            Q::OctreeQuant<64> octree;
            check(octree, Reference::ForOctree(source, 64, storage), "octree 64");
        }
    }
}
