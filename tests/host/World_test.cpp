#include "host/World.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

using host::PixelOrder;
using host::Rgba;
using host::World;

struct Layout
{
    int bits;
    PixelOrder order;
    int padding;
};

std::string Name(const testing::TestParamInfo<Layout>& info)
{
    return (info.param.order == PixelOrder::ARGB ? "ARGB" : "BGRA") + std::to_string(info.param.bits) + "Pad" +
           std::to_string(info.param.padding);
}

class WorldLayouts : public testing::TestWithParam<Layout>
{
};

TEST_P(WorldLayouts, ChannelsSitInTheHostsOrderOnPaddedRows)
{
    const Layout l = GetParam();
    World world(5, 3, l.bits, l.order, l.padding);
    EXPECT_EQ(world.rowBytes(), 5 * l.bits / 2 + l.padding);
    EXPECT_EQ(world.def()->rowbytes, world.rowBytes());
    EXPECT_EQ(World::BitsOf(world.pixelFormat()), l.bits);
    EXPECT_EQ(World::OrderOf(world.pixelFormat()), l.order);

    const double argb[4] = {l.bits == 32 ? 0.25 : 10, l.bits == 32 ? 0.5 : 20, l.bits == 32 ? 0.75 : 30,
                            l.bits == 32 ? 1.0 : 40};
    world.setChannels(4, 2, argb);
    // In memory: alpha first for After Effects, blue first for Premiere Pro.
    const unsigned char* pixel = world.row(2) + 4 * l.bits / 2;
    const int step = l.bits / 8;
    for (int at = 0; at < 4; ++at)
    {
        const int channel = l.order == PixelOrder::ARGB ? at : 3 - at;
        double v = 0;
        if (l.bits == 8)
        {
            v = pixel[at];
        }
        else if (l.bits == 16)
        {
            uint16_t s;
            std::memcpy(&s, pixel + at * step, 2);
            v = s;
        }
        else
        {
            float f;
            std::memcpy(&f, pixel + at * step, 4);
            v = f;
        }
        EXPECT_EQ(v, argb[channel]) << at;
    }
    EXPECT_TRUE(world.paddingIntact());

    // Full scale is 255, 32768 or 1.0.
    world.setPixel(0, 0, Rgba{1, 0.5f, 0, 1});
    double raw[4];
    world.channels(0, 0, raw);
    const double full = l.bits == 8 ? 255 : l.bits == 16 ? 32768 : 1;
    EXPECT_EQ(raw[0], full);
    EXPECT_EQ(raw[1], full);
    EXPECT_NEAR(raw[2], full / 2, 0.5);
    EXPECT_EQ(raw[3], 0);

    // Through every other layout and back.
    for (int bits : {8, 16, 32})
        for (PixelOrder order : {PixelOrder::ARGB, PixelOrder::BGRA})
        {
            World back = world.converted(bits, order, 3).converted(l.bits, l.order, l.padding);
            Rgba a = world.pixel(0, 0), b = back.pixel(0, 0);
            EXPECT_NEAR(a.g, b.g, 1.0 / 255);
            EXPECT_EQ(a.r, b.r);
            EXPECT_EQ(a.a, b.a);
        }
}

INSTANTIATE_TEST_SUITE_P(, WorldLayouts,
                         testing::Values(Layout{8, PixelOrder::ARGB, 0}, Layout{16, PixelOrder::ARGB, 6},
                                         Layout{32, PixelOrder::ARGB, 12}, Layout{8, PixelOrder::BGRA, 3},
                                         Layout{16, PixelOrder::BGRA, 0}, Layout{32, PixelOrder::BGRA, 4}),
                         Name);

World Ramp(int width, int height, int bits, PixelOrder order, int padding)
{
    World world(width, height, bits, order, padding);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            world.setPixel(x, y, Rgba{x / 10.0f, y / 10.0f, 0.5f, 1});
    return world;
}

TEST(WorldCopy, WholeWorldsRectanglesScalingAndConversion)
{
    World src = Ramp(4, 4, 8, PixelOrder::ARGB, 5);

    // Whole worlds, into another depth and order.
    World dst(4, 4, 16, PixelOrder::BGRA, 2);
    ASSERT_EQ(World::Copy(src.def(), dst.def(), nullptr, nullptr), PF_Err_NONE);
    EXPECT_NEAR(dst.pixel(3, 2).r, src.pixel(3, 2).r, 1e-4);
    EXPECT_NEAR(dst.pixel(3, 2).g, src.pixel(3, 2).g, 1e-4);
    EXPECT_TRUE(dst.paddingIntact());

    // A 2x2 corner into the middle of a bigger world, the rest untouched.
    World big(6, 6, 8, PixelOrder::ARGB, 0);
    const PF_Rect from{2, 2, 4, 4}, to{1, 3, 3, 5};
    ASSERT_EQ(World::Copy(src.def(), big.def(), &from, &to), PF_Err_NONE);
    EXPECT_EQ(big.pixel(1, 3).r, src.pixel(2, 2).r);
    EXPECT_EQ(big.pixel(2, 4).g, src.pixel(3, 3).g);
    EXPECT_EQ(big.pixel(0, 0).a, 0.0f);
    EXPECT_EQ(big.pixel(3, 3).a, 0.0f);

    // A 4x4 source onto 2x2 takes every other pixel.
    World half(2, 2, 8, PixelOrder::ARGB);
    ASSERT_EQ(World::Copy(src.def(), half.def(), nullptr, nullptr), PF_Err_NONE);
    EXPECT_EQ(half.pixel(1, 1).r, src.pixel(2, 2).r);

    // Refused: rectangles outside a world, worlds without pixels or with an unknown format.
    const PF_Rect outside{0, 0, 5, 4};
    EXPECT_EQ(World::Copy(src.def(), dst.def(), &outside, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    World none;
    EXPECT_EQ(World::Copy(none.def(), dst.def(), nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    World odd = src;
    odd.setPixelFormat(PF_PixelFormat_INVALID);
    EXPECT_EQ(World::Copy(odd.def(), dst.def(), nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(World::Copy(src.def(), nullptr, nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

TEST(WorldFill, TheEightBitColourInTheWorldsOwnTerms)
{
    struct Case
    {
        int bits;
        PixelOrder order;
        double full;
    } cases[] = {{8, PixelOrder::ARGB, 255}, {16, PixelOrder::ARGB, 32768}, {32, PixelOrder::BGRA, 1}};
    for (const Case& c : cases)
    {
        World world(4, 3, c.bits, c.order, 7);
        const PF_Pixel white{255, 255, 255, 255};
        const PF_Rect rect{1, 1, 3, 2};
        ASSERT_EQ(World::Fill(world.def(), &white, &rect), PF_Err_NONE);
        double raw[4];
        world.channels(1, 1, raw);
        EXPECT_EQ(raw[0], c.full);
        EXPECT_EQ(raw[3], c.full);
        world.channels(3, 1, raw);
        EXPECT_EQ(raw[0], 0);
        // Null colour and rectangle: the whole world cleared.
        ASSERT_EQ(World::Fill(world.def(), nullptr, nullptr), PF_Err_NONE);
        world.channels(1, 1, raw);
        EXPECT_EQ(raw[1], 0);
        EXPECT_TRUE(world.paddingIntact());
        const PF_Rect outside{-1, 0, 2, 2};
        EXPECT_EQ(World::Fill(world.def(), &white, &outside), PF_Err_BAD_CALLBACK_PARAM);
    }
}

TEST(WorldDownsample, BoxAveragesToTheScaledSize)
{
    World world(4, 3, 16, PixelOrder::ARGB, 2);
    world.setPixel(0, 0, Rgba{1, 1, 1, 1});
    World half = world.downsampled({1, 2}, {1, 2});
    EXPECT_EQ(half.width(), 2);
    EXPECT_EQ(half.height(), 2);
    EXPECT_EQ(half.bitsPerChannel(), 16);
    // Three rows become two: output row 0 averages source row 0 alone, columns 0 and 1.
    EXPECT_NEAR(half.pixel(0, 0).r, 0.5, 1e-4);
    EXPECT_EQ(half.pixel(1, 1).r, 0.0f);
    // Full size and ratios above one leave the world as it is.
    EXPECT_EQ(world.downsampled({1, 1}, {2, 1}).width(), 4);
    EXPECT_EQ(World(3, 3, 8, PixelOrder::ARGB).downsampled({1, 8}, {1, 8}).width(), 1);
}

// The reference for conversions between depths: every channel through a double, scaled, rounded
// half away from zero and clamped, as setChannels writes it.
World ConvertedThroughDoubles(const World& source, int bits, PixelOrder order)
{
    World out(source.width(), source.height(), bits, order, 3);
    const double full[3] = {255.0, 32768.0, 1.0};
    const double factor = full[bits / 16] / full[source.bitsPerChannel() / 16];
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
        {
            double argb[4];
            source.channels(x, y, argb);
            for (double& v : argb)
                v *= factor;
            out.setChannels(x, y, argb);
        }
    return out;
}

TEST(WorldConvert, EveryValueOfEveryDepthGivesTheBytesOfTheDoubleRoad)
{
    // Every 8-bit and 16-bit value (16-bit worlds may hold more than 32768), and floats around
    // the steps, out of range and not numbers.
    std::vector<double> floats = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  2.0,
                                  1e20,
                                  -1e20,
                                  0.5 / 255,
                                  1.5 / 255,
                                  0.5 / 32768,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i <= 1000; ++i)
        floats.push_back(i / 1000.0);
    for (int bits : {8, 16, 32})
    {
        const std::size_t count = bits == 8 ? 256 : bits == 16 ? 65536 : floats.size();
        const int width = 256;
        const int height = int((count + width - 1) / width);
        World source(width, height, bits, PixelOrder::BGRA, 5);
        for (std::size_t i = 0; i < count; ++i)
        {
            // Each channel a different value, so channel order shows too.
            double argb[4];
            for (std::size_t c = 0; c < 4; ++c)
                argb[c] = bits == 32 ? floats[(i + c * 7) % count] : double((i + c * 37) % count);
            const int x = int(i % width), y = int(i / width);
            source.setChannels(x, y, argb);
            // setChannels clamps at full scale; the raw values above it go in as they are.
            if (bits == 16)
                for (std::size_t c = 0; c < 4; ++c)
                {
                    const uint16_t raw = uint16_t(argb[c]);
                    std::memcpy(source.row(y) + 8 * x + 2 * (3 - c), &raw, 2);
                }
        }
        if (bits == 16)
        {
            double argb[4];
            source.channels(255, 255, argb);
            ASSERT_EQ(argb[0], 65535.0);
        }
        for (int to : {8, 16, 32})
            for (PixelOrder order : {PixelOrder::ARGB, PixelOrder::BGRA})
            {
                SCOPED_TRACE(std::to_string(bits) + " to " + std::to_string(to));
                const World expected = ConvertedThroughDoubles(source, to, order);
                const World got = source.converted(to, order, 3);
                for (int y = 0; y < height; ++y)
                    ASSERT_EQ(0, std::memcmp(expected.row(y), got.row(y), std::size_t(got.rowBytes()))) << "row " << y;

                // The host's copy utility converts the same way; into the same layout it copies
                // the bytes as they are, values above full scale too.
                World copied(width, height, to, order, 3);
                ASSERT_EQ(World::Copy(source.def(), copied.def(), nullptr, nullptr), PF_Err_NONE);
                const World& same = to == bits && order == PixelOrder::BGRA ? source : expected;
                for (int y = 0; y < height; ++y)
                    ASSERT_EQ(0, std::memcmp(same.row(y), copied.row(y), copied.packedRowBytes())) << "row " << y;
            }
    }
}

} // namespace
