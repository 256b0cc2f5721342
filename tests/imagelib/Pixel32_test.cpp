/*
 * Checks Pixel32 at the bit level, with lane 0 as alpha and lanes 1 to 3 as red, green and blue.
 * It covers the stored bits of the named constants and confirms that & and | with the masks move
 * lanes without altering them. It also checks that +, - and * work lane by lane without clamping,
 * and pins the exact float result of luma.
 */
#include "imagelib/Pixel32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

using ImageLib::Pixel32;

namespace
{

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

} // namespace

TEST(Pixel32, ConstantsHoldTheirLanes)
{
    struct Case
    {
        char const* name;
        Pixel32 pixel;
        uint32_t lanes[4];
    } const cases[] = {
        {"one", Pixel32::one, {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}},
        {"zero", Pixel32::zero, {0, 0, 0, 0}},
        {"alpha_zero", Pixel32::alpha_zero, {0x3F800000, 0, 0, 0}},
        {"color_mask", Pixel32::color_mask, {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"alpha_mask", Pixel32::alpha_mask, {0xFFFFFFFF, 0, 0, 0}},
    };
    // 0x3F800000 is the bits of 1.0f, so alpha_zero holds alpha 1.0 with zero colour; each mask is
    // all ones in its lanes and zero elsewhere.
    for (auto const& c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Bits(c.pixel.Lane(i)), c.lanes[i]) << c.name << " lane " << i;
}

TEST(Pixel32, MasksSplitAndJoinAlphaAndColourBitForBit)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Pixel32 const before(nan, 0.1f, 0.2f, 0.3f);
    Pixel32 const quantised(1.0f, 0.5f, -0.0f, 7.0f);
    // A NaN alpha and a -0.0f green come through with their bits intact, showing that the
    // operators work on bits rather than values.
    Pixel32 const joined = (before & Pixel32::alpha_mask) | (quantised & Pixel32::color_mask);
    EXPECT_EQ(Bits(joined.Alpha()), Bits(nan));
    EXPECT_EQ(Bits(joined.Red()), Bits(0.5f));
    EXPECT_EQ(Bits(joined.Green()), Bits(-0.0f));
    EXPECT_EQ(Bits(joined.Blue()), Bits(7.0f));
}

TEST(Pixel32, LaneArithmeticDoesNotClamp)
{
    Pixel32 const a(0.5f, 1.0f, -2.0f, 3.0f);
    Pixel32 const b(0.25f, 0.75f, 4.0f, -1.0f);
    Pixel32 const sum = a + b, diff = a - b, prod = a * b;
    // Results leave 0..1 as they fall: 1 + 0.75 stays 1.75 and -2 x 4 stays -8.
    float const expectSum[4] = {0.75f, 1.75f, 2.0f, 2.0f};
    float const expectDiff[4] = {0.25f, 0.25f, -6.0f, 4.0f};
    float const expectProd[4] = {0.125f, 0.75f, -8.0f, -3.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(sum.Lane(i), expectSum[i]);
        EXPECT_EQ(diff.Lane(i), expectDiff[i]);
        EXPECT_EQ(prod.Lane(i), expectProd[i]);
    }
}

TEST(Pixel32, LumaWeighsColourOnlyInItsSummationOrder)
{
    EXPECT_EQ(Pixel32::one.luma(), 1.0f);
    EXPECT_EQ(Pixel32(1.0f, 0.5f, 0.5f, 0.5f).luma(), 0.5f);
    // Alpha takes no part: 123, -7 and 1 all leave the grey's 0.5.
    EXPECT_EQ(Pixel32(123.0f, 0.5f, 0.5f, 0.5f).luma(), 0.5f);
    EXPECT_EQ(Pixel32(-7.0f, 0.3f, 0.6f, 0.9f).luma(), Pixel32(0.0f, 0.3f, 0.6f, 0.9f).luma());

    // (alpha + red) + (green + blue), each product in single precision.
    float const r = 0.9f, g = 0.31f, b = 0.77f;
    float const pr = 0.2126f * r, pg = 0.7152f * g, pb = 0.0722f * b;
    // The alpha lane adds 0, and the pairwise grouping fixes the rounding, so only this order
    // reproduces the bits.
    float const expected = (0.0f + pr) + (pg + pb);
    EXPECT_EQ(Bits(Pixel32(1.0f, r, g, b).luma()), Bits(expected));
}
