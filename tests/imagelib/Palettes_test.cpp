/*
 * Checks the hardware palettes from GetPalette and GetPaletteLen against a table of 0xRRGGBB
 * colours, bit for bit, with alpha 1.0f on every entry. Values 1 to 13 select a palette, and the
 * values tried outside that range give a null pointer and length 0. Palettes 1 and 2 must hold
 * byte / 255 and the rest byte x (1/255), and one test shows these two can differ. The last test
 * requires NearestColour to prefer the lower index where a palette repeats a colour.
 */
#include "imagelib/NearestColour.h"
#include "imagelib/Palettes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using ImageLib::GetPalette;
using ImageLib::GetPaletteLen;
using ImageLib::HWPalette;
using ImageLib::Pixel32;

namespace
{

// Indexed by HWPalette value, so entry 0 is empty; each list's size is the expected GetPaletteLen.
// Palette 13 repeats black at 0 and 1, and palette 3 repeats 0xCCCCCC at 5 and 10.
std::vector<uint32_t> const kColours[14] = {
    {},
    {0x000000, 0x0027FB, 0x00F92C, 0x00FCFE, 0xFF3016, 0xFF3FFC, 0xFFFD33, 0xFFFFFF},
    {0x000000, 0x001290, 0x008F15, 0x009092, 0x9B1708, 0x9A2091, 0x949119, 0xB8B8B8, 0x686868, 0x0027FB, 0x00F92C,
     0x00FCFE, 0xFF3016, 0xFF3FFC, 0xFFFD33, 0xFFFFFF},
    {0x000000, 0x722640, 0x40337F, 0xE434FE, 0x0E5940, 0xCCCCCC, 0x1B9AFE, 0xBFB3FF, 0x404C00, 0xE46501, 0xCCCCCC,
     0xF1A6BF, 0x1BCB01, 0xBFCC80, 0x8DD9BF, 0xFFFFFF},
    {0x000000, 0xFFFFFF, 0x8D3E37, 0x72C1C8, 0x80348B, 0x55A049, 0x40318D, 0xAAB95D, 0x8B5429, 0xD59F74, 0xB86962,
     0x87D6DD, 0xAA5FB6, 0x94E089, 0x8071CC, 0xBFCE72},
    {0x000000, 0xFFFFFF, 0x883932, 0x67B6BD, 0x8B3F96, 0x55A049, 0x40318D, 0xBFCE72, 0x8B5429, 0x574200, 0xB86962,
     0x505050, 0x787878, 0x94E089, 0x7869C4, 0x9F9F9F},
    {0x000000, 0x00AAAA, 0xAA00AA, 0xAAAAAA},
    {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF},
    {0x000000, 0x00AA00, 0xAA0000, 0xAA5500},
    {0x000000, 0x55FF55, 0xFF5555, 0xFFFF55},
    {0x000000, 0x00AAAA, 0xAA0000, 0xAAAAAA},
    {0x000000, 0x55FFFF, 0xFF5555, 0xFFFFFF},
    {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55,
     0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF},
    {0x000000, 0x000000, 0x3EB849, 0x74D07D, 0x5955E0, 0x8076F1, 0xB95E51, 0x65DBEF, 0xDB6559, 0xFF897D, 0xCCC35E,
     0xDED087, 0x3AA241, 0xB766B5, 0xCCCCCC, 0xFFFFFF},
};

// Copies the float's bits with memcpy, so comparisons tell -0.0f from 0.0f and one NaN from
// another, which float == cannot.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Palettes 1 and 2 hold the floats nearest to byte / 255; the others the product byte x (1/255).
float Expected(int palette, uint32_t byte)
{
    if (palette <= 2)
        return float(byte) / 255.0f;
    float const scale = 1.0f / 255.0f;
    return float(byte) * scale;
}

} // namespace

// Kept first: when the whole program runs in one process this is the first GetPalette call.
TEST(Palettes, FirstCallOutsideTheRangeStillConvertsTheByteTables)
{
    EXPECT_EQ(GetPaletteLen(HWPalette(3)), 16u); // touches no table
    // A failed lookup comes before the first valid one and must not keep the tables from being
    // converted.
    EXPECT_EQ(GetPalette(HWPalette(0)), nullptr);
    Pixel32 const* apple = GetPalette(HWPalette(3));
    ASSERT_NE(apple, nullptr);
    float const scale = 1.0f / 255.0f;
    EXPECT_EQ(apple[1].Alpha(), 1.0f);
    // Entry 1 of palette 3 is 0x722640: red 0x72 = 114, green 0x26 = 38, blue 0x40 = 64, each
    // times the float 1/255.
    EXPECT_EQ(Bits(apple[1].Red()), Bits(114.0f * scale));
    EXPECT_EQ(Bits(apple[1].Green()), Bits(38.0f * scale));
    EXPECT_EQ(Bits(apple[1].Blue()), Bits(64.0f * scale));
}

TEST(Palettes, OutsideTheRangeThereIsNothing)
{
    for (int value : {0, 14, -1, 255})
    {
        EXPECT_EQ(GetPalette(HWPalette(value)), nullptr) << value;
        EXPECT_EQ(GetPaletteLen(HWPalette(value)), 0u) << value;
    }
}

TEST(Palettes, EveryEntryHoldsItsColourAsFloats)
{
    for (int value = 1; value <= 13; ++value)
    {
        Pixel32 const* palette = GetPalette(HWPalette(value));
        ASSERT_NE(palette, nullptr);
        // ASSERT ends the test on a wrong length, before the loop can read past the palette.
        ASSERT_EQ(GetPaletteLen(HWPalette(value)), kColours[value].size()) << value;
        for (size_t i = 0; i < kColours[value].size(); ++i)
        {
            uint32_t const rgb = kColours[value][i];
            std::string const where = "palette " + std::to_string(value) + " entry " + std::to_string(i);
            EXPECT_EQ(Bits(palette[i].Alpha()), Bits(1.0f)) << where;
            // Red is bits 16..23, green 8..15, blue 0..7; for example, 0x0027FB gives 0, 39 and
            // 251.
            EXPECT_EQ(Bits(palette[i].Red()), Bits(Expected(value, rgb >> 16))) << where;
            EXPECT_EQ(Bits(palette[i].Green()), Bits(Expected(value, (rgb >> 8) & 0xFF))) << where;
            EXPECT_EQ(Bits(palette[i].Blue()), Bits(Expected(value, rgb & 0xFF))) << where;
        }
    }
}

TEST(Palettes, ByteTablesUseTheProductWhichCanDifferFromTheNearestFloat)
{
    // Any byte value: the product with 1/255 equals (byte / 256) x the float nearest to 256/255,
    // and for some bytes it misses the float nearest to byte / 255 by one unit in the last place.
    float const scale = 1.0f / 255.0f;
    float const widen = 256.0f / 255.0f;
    int differing = 0;
    for (uint32_t byte = 0; byte < 256; ++byte)
    {
        // Holds for all 256 bytes: byte / 256 is exact in float, so the product equals one
        // rounding of it times a single constant.
        EXPECT_EQ(Bits(float(byte) * scale), Bits((float(byte) / 256.0f) * widen)) << byte;
        if (float(byte) * scale != float(byte) / 255.0f)
            ++differing;
    }
    EXPECT_GT(differing, 0);
    // Entry 15 is 0xFFFFFF and entry 0 black: the product still maps 255 to exactly 1.0f and 0 to
    // 0.0f.
    EXPECT_EQ(GetPalette(HWPalette(3))[15].Red(), 1.0f);
    EXPECT_EQ(GetPalette(HWPalette(3))[0].Red(), 0.0f);
}

TEST(Palettes, DuplicateEntriesAreNeverTheNearest)
{
    struct Case
    {
        int palette;
        uint32_t shadowed;
        uint32_t original;
    } const cases[] = {{13, 1, 0}, {3, 10, 5}};
    for (auto const& c : cases)
    {
        Pixel32 const* palette = GetPalette(HWPalette(c.palette));
        ImageLib::NearestColour nearest(palette, GetPaletteLen(HWPalette(c.palette)));
        EXPECT_EQ(nearest.NearestIndex(palette[c.shadowed]), c.original);
        for (int i = 0; i < 1000; ++i)
        {
            float const f = float(i) / 999.0f;
            // Probe i is opaque, with red i/999, green (37i mod 1000)/999 and blue (91i mod
            // 1000)/999; for example, i = 30 gives 30, 110 and 730 over 999.
            Pixel32 const probe(1.0f, f, float((i * 37) % 1000) / 999.0f, float((i * 91) % 1000) / 999.0f);
            EXPECT_NE(nearest.NearestIndex(probe), c.shadowed);
        }
    }
}
