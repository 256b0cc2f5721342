#include "scripting/SurfaceBridge.h"

#include "engine/Surface.h"
#include "imagelib/Pixel32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{

// A surface owning a copy of the given channels (channel 0 alpha), rows packed unless a stride is
// given.
template <typename T>
Surface MakeSurface(uint32_t width, uint32_t height, std::vector<T> const& channels, int64_t rowBytes = 0)
{
    uint32_t const bpc = sizeof(T) * 8;
    int64_t const packed = int64_t(width) * 4 * sizeof(T);
    int64_t const stride = rowBytes != 0 ? rowBytes : packed;
    std::vector<uint8_t> bytes(size_t(height) * size_t(stride), 0xEE);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(bytes.data() + y * stride, channels.data() + size_t(y) * width * 4, size_t(packed));
    Surface surface;
    surface.grabPixels(bytes.data(), width, height, bpc, stride, true, true);
    return surface;
}

template <typename T>
std::vector<T> Channels(Surface const& surface)
{
    std::vector<T> out(surface.m_Pixels.size() / sizeof(T));
    std::memcpy(out.data(), surface.m_Pixels.data(), out.size() * sizeof(T));
    return out;
}

bool Quantize(Surface& surface, bool grey, uint32_t colours, uint32_t mode, Surface const* palette = nullptr,
              float value = 0.5f)
{
    return QuantizeSurface(surface, grey, colours, mode, value, false, palette);
}

std::vector<uint8_t> Bytes(ImageLib::Surface<ImageLib::Pixel8> const& image)
{
    auto const* first = reinterpret_cast<uint8_t const*>(image.Data());
    return std::vector<uint8_t>(first, first + size_t(image.Width()) * image.Height() * 4);
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float FromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Four clearly different opaque colours, one per pixel, as an 8-bit palette surface.
Surface FourColourPalette()
{
    return MakeSurface<uint8_t>(2, 2, {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255});
}

} // namespace

TEST(SurfaceBridge, EightBitChannelsComeBackUnchangedWhereNothingIsQuantised)
{
    // Every byte value in every channel, alpha included.
    std::vector<uint8_t> channels;
    for (uint32_t i = 0; i < 256; ++i)
        for (uint32_t c = 0; c < 4; ++c)
            channels.push_back(uint8_t(i + 67 * c));
    struct Case
    {
        uint32_t colours;
        uint32_t mode;
    };
    // Script mode 0 and 2 select no road; colours 8 and 22 (without a palette) and 0 no quantiser.
    for (Case const c : {Case{2, 0}, Case{3, 2}, Case{3, 12}, Case{3, 16}, Case{3, uint32_t(-4)}, Case{8, 1},
                         Case{8, 3}, Case{22, 1}, Case{0, 13}})
    {
        Surface surface = MakeSurface<uint8_t>(16, 16, channels);
        EXPECT_TRUE(Quantize(surface, false, c.colours, c.mode));
        EXPECT_EQ(Channels<uint8_t>(surface), channels) << c.colours << " " << c.mode;
    }
}

TEST(SurfaceBridge, PaletteOfTheImageItselfGivesItBackWithoutDithering)
{
    // 64 colours that differ in their top seven bits, so each one is its own octree leaf and its
    // own palette entry; alphas vary and are not part of the palette.
    std::vector<uint8_t> channels;
    for (uint32_t i = 0; i < 64; ++i)
    {
        uint8_t const a = uint8_t(i * 4 + 1);
        channels.insert(channels.end(),
                        {a, uint8_t((i & 3) * 85), uint8_t(((i >> 2) & 3) * 85), uint8_t((i >> 4) * 85)});
    }
    Surface surface = MakeSurface<uint8_t>(8, 8, channels);
    Surface const palette = surface;
    for (uint32_t colours : {2u, 9u, 0u})
    {
        EXPECT_TRUE(Quantize(surface, false, colours, 1, &palette));
        EXPECT_EQ(Channels<uint8_t>(surface), channels) << colours;
    }
}

TEST(SurfaceBridge, GreyTakesTheRoundedLumaAndKeepsAlpha)
{
    // alpha, red, green, blue -> the colour byte every channel takes
    struct Case
    {
        uint8_t argb[4];
        uint8_t grey;
    };
    Case const cases[] = {
        {{77, 255, 255, 255}, 255}, {{0, 0, 0, 0}, 0},      {{200, 255, 0, 0}, 54},
        {{13, 0, 255, 0}, 182},     {{255, 0, 0, 255}, 18}, {{128, 128, 128, 128}, 128},
    };
    std::vector<uint8_t> channels;
    for (Case const& c : cases)
        channels.insert(channels.end(), c.argb, c.argb + 4);
    Surface surface = MakeSurface<uint8_t>(6, 1, channels);
    // Mode 0 selects no road: only the grey pre-pass changes the pixels.
    EXPECT_TRUE(Quantize(surface, true, 2, 0));
    std::vector<uint8_t> const out = Channels<uint8_t>(surface);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(out[i * 4], cases[i].argb[0]) << i;
        for (size_t c = 1; c < 4; ++c)
            EXPECT_EQ(out[i * 4 + c], cases[i].grey) << i;
    }

    // Alpha takes no part in luma, not even when it is not a finite number.
    Surface floats = MakeSurface<float>(
        2, 1, {FromBits(0x7FC00001u), 0.0f, 1.0f, 0.0f, std::numeric_limits<float>::infinity(), 1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Quantize(floats, true, 2, 0));
    std::vector<float> const grey = Channels<float>(floats);
    EXPECT_EQ(Bits(grey[0]), 0x7FC00001u);
    EXPECT_EQ(std::vector<float>(grey.begin() + 1, grey.begin() + 4), std::vector<float>(3, 0.7152f));
    EXPECT_EQ(std::vector<float>(grey.begin() + 5, grey.end()), std::vector<float>(3, 0.2126f));
}

TEST(SurfaceBridge, BitmapThresholdsLumaEvenWithoutGrey)
{
    // Pure red has a red lane of 1 but a luma of 0.21: under the threshold it turns black.
    Surface surface = MakeSurface<uint8_t>(3, 1, {90, 255, 0, 0, 91, 0, 255, 0, 92, 255, 255, 255});
    EXPECT_TRUE(Quantize(surface, false, 1, 1, nullptr, 0.5f));
    EXPECT_EQ(Channels<uint8_t>(surface), std::vector<uint8_t>({90, 0, 0, 0, 91, 255, 255, 255, 92, 255, 255, 255}));
}

TEST(SurfaceBridge, SixteenBitChannelsFromOneUpComeBackAsTheHostsWhite)
{
    // Host white (32768) and the widened values above it come back as 32768 from any call that
    // writes back, so opaque pixels stay opaque; everything from 0 to 32767 survives.
    std::vector<uint16_t> const channels = {32768, 32768, 32768, 32768, 0,     1,     12345, 32767,
                                            65535, 40000, 16384, 16385, 32767, 32766, 2,     3};
    std::vector<uint16_t> const expected = {32768, 32768, 32768, 32768, 0,     1,     12345, 32767,
                                            32768, 32768, 16384, 16385, 32767, 32766, 2,     3};
    for (uint32_t mode : {0u, 2u})
    {
        Surface surface = MakeSurface<uint16_t>(2, 2, channels);
        EXPECT_TRUE(Quantize(surface, false, 8, mode));
        EXPECT_EQ(Channels<uint16_t>(surface), expected) << mode;
    }
    // Quantised to black and white, opaque white stays exactly the host's white in every channel.
    Surface white = MakeSurface<uint16_t>(1, 1, {32768, 32768, 32768, 32768});
    EXPECT_TRUE(Quantize(white, true, 1, 1, nullptr, 0.5f));
    EXPECT_EQ(Channels<uint16_t>(white), std::vector<uint16_t>(4, 32768));
}

TEST(SurfaceBridge, PaletteColoursReplaceTheColourLanesAtEveryDepth)
{
    Surface const palette = FourColourPalette();
    std::set<std::vector<uint8_t>> const allowed = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

    // 8 bits: a gradient with varying alpha.
    std::vector<uint8_t> channels8;
    for (uint32_t i = 0; i < 64; ++i)
        channels8.insert(channels8.end(), {uint8_t(255 - i), uint8_t(i * 4), uint8_t(i * 3), uint8_t(255 - i * 2)});
    for (uint32_t colours : {1u, 2u, 9u})
    {
        Surface surface = MakeSurface<uint8_t>(8, 8, channels8);
        EXPECT_TRUE(Quantize(surface, false, colours, 1, &palette));
        std::vector<uint8_t> const out = Channels<uint8_t>(surface);
        for (size_t p = 0; p < 64; ++p)
        {
            EXPECT_EQ(out[p * 4], channels8[p * 4]) << p;
            EXPECT_EQ(allowed.count({out[p * 4 + 1], out[p * 4 + 2], out[p * 4 + 3]}), 1u) << colours << " " << p;
        }
    }

    // 32 bits: every alpha bit pattern stays, NaN (with its payload) and infinities included.
    std::vector<float> const alphas = {
        FromBits(0x7FC01234u), -0.0f, std::numeric_limits<float>::infinity(), 1e30f, 0.3f, -2.0f};
    std::vector<float> channels32;
    for (size_t i = 0; i < alphas.size(); ++i)
        channels32.insert(channels32.end(), {alphas[i], 0.9f - 0.15f * float(i), 0.1f * float(i), 0.5f});
    for (bool grey : {false, true})
    {
        Surface surface = MakeSurface<float>(3, 2, channels32);
        EXPECT_TRUE(Quantize(surface, grey, 0, 3, &palette));
        std::vector<float> const out = Channels<float>(surface);
        for (size_t p = 0; p < alphas.size(); ++p)
        {
            EXPECT_EQ(Bits(out[p * 4]), Bits(alphas[p])) << p;
            std::vector<uint8_t> colour;
            for (size_t c = 1; c < 4; ++c)
            {
                // The octree's average of one colour: byte / 255 in double, rounded to float.
                colour.push_back(uint8_t(std::lround(out[p * 4 + c] * 255.0f)));
                EXPECT_EQ(out[p * 4 + c], float(colour.back() / 255.0)) << p;
            }
            EXPECT_EQ(allowed.count(colour), 1u) << grey << " " << p;
        }
    }
}

TEST(SurfaceBridge, AnEmptyPaletteGivesBlackWithoutWrappingSixteenBitValues)
{
    // A released palette id yields a 0 by 0 surface: its palette ends at once, and every colour
    // lane takes the terminator's -1.
    Surface const empty;
    Surface eight = MakeSurface<uint8_t>(1, 1, {200, 10, 20, 30});
    EXPECT_TRUE(Quantize(eight, false, 9, 1, &empty));
    EXPECT_EQ(Channels<uint8_t>(eight), std::vector<uint8_t>({200, 0, 0, 0}));

    Surface sixteen = MakeSurface<uint16_t>(1, 1, {20000, 10, 20, 30});
    EXPECT_TRUE(Quantize(sixteen, false, 9, 1, &empty));
    EXPECT_EQ(Channels<uint16_t>(sixteen), std::vector<uint16_t>({20000, 0, 0, 0}));

    Surface floats = MakeSurface<float>(1, 1, {0.5f, 0.1f, 0.2f, 0.3f});
    EXPECT_TRUE(Quantize(floats, false, 9, 1, &empty));
    EXPECT_EQ(Channels<float>(floats), std::vector<float>({0.5f, -1.0f, -1.0f, -1.0f}));
}

TEST(SurfaceBridge, RowPaddingIsNeitherReadNorWritten)
{
    std::vector<uint8_t> const channels = {10, 255, 255, 255, 20, 0, 0, 0, 30, 255, 255, 255, 40, 0, 0, 0};
    Surface surface = MakeSurface<uint8_t>(2, 2, channels, 11);
    EXPECT_TRUE(Quantize(surface, false, 1, 3));
    std::vector<uint8_t> const out = Channels<uint8_t>(surface);
    ASSERT_EQ(out.size(), 22u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8),
              std::vector<uint8_t>({10, 255, 255, 255, 20, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.begin() + 11), std::vector<uint8_t>(3, 0xEE));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 11, out.begin() + 19),
              std::vector<uint8_t>({30, 255, 255, 255, 40, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 19, out.end()), std::vector<uint8_t>(3, 0xEE));
}

TEST(SurfaceBridge, WhatCannotBeQuantisedIsLeftAlone)
{
    std::vector<uint8_t> const channels = {1, 2, 3, 4, 5, 6, 7, 8};
    Surface const palette = FourColourPalette();

    Surface empty;
    empty.init(0, 4, 8, true);
    EXPECT_FALSE(Quantize(empty, false, 2, 1));

    Surface unknownDepth = MakeSurface<uint8_t>(2, 1, channels);
    unknownDepth.m_Bpc = 24;
    EXPECT_TRUE(Quantize(unknownDepth, true, 2, 1));
    EXPECT_EQ(Channels<uint8_t>(unknownDepth), channels);

    Surface sized;
    sized.init(64, 64, 16, true);
    EXPECT_FALSE(Quantize(sized, false, 2, 1));
    EXPECT_FALSE(Quantize(sized, false, 2, 1, &palette));

    // A palette surface with a size but no pixels refuses the call before anything changes.
    Surface surface = MakeSurface<uint8_t>(2, 1, channels);
    EXPECT_FALSE(Quantize(surface, true, 2, 1, &sized));
    EXPECT_EQ(Channels<uint8_t>(surface), channels);

    // Descriptions the buffer does not hold: more rows, rows shorter than their pixels, a negative
    // stride.
    Surface tall = MakeSurface<uint8_t>(2, 1, channels);
    tall.m_Height = 1000;
    Surface overlapping = MakeSurface<uint8_t>(2, 1, channels);
    overlapping.m_RowBytes = 4;
    Surface negative = MakeSurface<uint8_t>(2, 1, channels);
    negative.m_RowBytes = -8;
    for (Surface* bad : {&tall, &overlapping, &negative})
    {
        EXPECT_FALSE(Quantize(*bad, true, 2, 1));
        EXPECT_FALSE(Quantize(surface, true, 2, 1, bad));
        EXPECT_EQ(Channels<uint8_t>(*bad), channels);
        EXPECT_TRUE(Bytes(ToRGBA8(*bad)).empty());
    }
    EXPECT_EQ(Channels<uint8_t>(surface), channels);
}

TEST(SurfaceBridge, EachCallGivesWhatAFirstCallGivesWhateverSizesCameBefore)
{
    // The float surface a call works on is kept for the next one; nothing of one call may show in
    // the next, at the same size or after another.
    auto pattern = [](uint32_t width, uint32_t height, unsigned seed)
    {
        std::vector<uint8_t> channels(size_t(width) * height * 4);
        for (size_t i = 0; i < channels.size(); ++i)
            channels[i] = uint8_t((i * 37 + seed * 101) ^ (i >> 3));
        return channels;
    };
    struct Call
    {
        uint32_t width, height;
        unsigned seed;
    } const calls[] = {{17, 5, 1}, {17, 5, 2}, {9, 3, 3}, {17, 5, 1}, {5, 17, 4}, {17, 5, 2}};
    std::vector<std::vector<uint8_t>> first;
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < std::size(calls); ++i)
        {
            Call const& c = calls[i];
            Surface surface = MakeSurface<uint8_t>(c.width, c.height, pattern(c.width, c.height, c.seed));
            // Error diffusion carries every pixel's error into the next: any stale value shows.
            ASSERT_TRUE(Quantize(surface, false, 9, 3));
            if (round == 0)
                first.push_back(Channels<uint8_t>(surface));
            else
                EXPECT_EQ(Channels<uint8_t>(surface), first[i]) << "call " << i;
        }
    // Calls of equal input agree, whatever came between.
    EXPECT_EQ(first[0], first[3]);
    EXPECT_EQ(first[1], first[5]);
}

TEST(SurfaceBridge, ToRGBA8)
{
    // 16384 is 127.5 (rounded to the even 128), 65535 is clamped to 255.
    ImageLib::Surface<ImageLib::Pixel8> const sixteen = ToRGBA8(MakeSurface<uint16_t>(1, 1, {32768, 16384, 0, 65535}));
    EXPECT_EQ(sixteen.Width(), 1u);
    EXPECT_EQ(sixteen.RowStride(), 4u);
    EXPECT_EQ(Bytes(sixteen), std::vector<uint8_t>({128, 0, 255, 255}));

    EXPECT_EQ(Bytes(ToRGBA8(MakeSurface<float>(1, 1, {0.2f, 1.0f, 0.0f, 0.5f}))),
              std::vector<uint8_t>({255, 0, 128, 51}));

    // Every byte comes back as itself, moved from alpha-first to alpha-last; padding is skipped.
    std::vector<uint8_t> channels;
    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint8_t const a = uint8_t(i), r = uint8_t(255 - i), g = uint8_t(i * 7), b = uint8_t(i + 1);
        channels.insert(channels.end(), {a, r, g, b});
        expected.insert(expected.end(), {r, g, b, a});
    }
    EXPECT_EQ(Bytes(ToRGBA8(MakeSurface<uint8_t>(16, 16, channels, 70))), expected);

    Surface unknownDepth = MakeSurface<uint8_t>(1, 1, {1, 2, 3, 4});
    unknownDepth.m_Bpc = 24;
    ImageLib::Surface<ImageLib::Pixel8> const none = ToRGBA8(unknownDepth);
    EXPECT_EQ(none.Width(), 0u);
    EXPECT_EQ(none.Height(), 0u);
    EXPECT_EQ(none.RowStride(), 0u);
    EXPECT_EQ(none.Data(), nullptr);
}
