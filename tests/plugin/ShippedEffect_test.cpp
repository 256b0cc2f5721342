// The shipped effect, from the blob the build packed into the bundle: its parameters, its UI rules and
// frames it renders with and without a palette.

#include "engine/BlobReader.h"
#include "engine/Context.h"
#include "plugin/IPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

std::vector<unsigned char> ReadBytes(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

class ShippedEffect : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static bool const s_SetUp = []
        {
            // The bundle folder: two levels above Contents/Resources/blob.dat.
            std::string const folder =
                std::filesystem::path(QX_BUNDLE_BLOB).parent_path().parent_path().parent_path().string();
            unsigned short path[260] = {};
            std::memcpy(path, folder.c_str(), folder.size() + 1);
            return GetPlugin(0).globalSetup(nullptr, path);
        }();
        ASSERT_TRUE(s_SetUp);
    }

    static IPlugin& plugin()
    {
        return GetPlugin(0);
    }
};

TEST_F(ShippedEffect, TheBlobHoldsTheContentFolderAsItIsNow)
{
    BlobReader reader;
    ASSERT_TRUE(reader.open(ReadBytes(QX_BUNDLE_BLOB)));
    for (auto const& entry : std::filesystem::directory_iterator(QX_CONTENT_DIR))
    {
        std::string const name = entry.path().filename().string();
        std::vector<unsigned char> const member = reader.readWholeFile(std::wstring(name.begin(), name.end()));
        EXPECT_EQ(member, ReadBytes(entry.path())) << name;
    }
}

// The script's parameters in declaration order; the host shows them in the same order.
enum ShippedParam : unsigned
{
    InputBlack,
    InputWhite,
    Gamma,
    TintAmount,
    TintColour,
    Palette,
    AdaptiveColours,
    PaletteLayer,
    Dithering,
    Serpentine,
    BayerSpread,
    Strength,
    ParamCount
};

// Menu positions (popups count from 1).
constexpr int kPaletteNone = 1;
constexpr int kPaletteAdaptive = 2;
constexpr int kPaletteLayer = 3;
constexpr int kPaletteBlackWhite = 4;
constexpr int kPaletteEga = 16;
constexpr int kDitherNone = 1;
constexpr int kDitherFloydSteinberg = 2;
constexpr int kDitherBayer8x8 = 13;

TEST_F(ShippedEffect, DeclaresItsParametersAndLoadsItsShaders)
{
    EXPECT_EQ(plugin().getErrorText(), "");
    ASSERT_EQ(plugin().getNumParams(), unsigned(ParamCount));
    struct Expected
    {
        unsigned index;
        char const* uiName;
        Parameter::Type type;
        uint32_t choices;
    } const expected[] = {
        {InputBlack, "Input Black", Parameter::FLOAT, 0},
        {InputWhite, "Input White", Parameter::FLOAT, 0},
        {Gamma, "Gamma", Parameter::FLOAT, 0},
        {TintAmount, "Tint Amount", Parameter::FLOAT, 0},
        {TintColour, "Tint Colour", Parameter::COLOR, 0},
        {Palette, "Palette", Parameter::POPUP, 17},
        {AdaptiveColours, "Adaptive Colours", Parameter::POPUP, 6},
        {PaletteLayer, "Palette Layer", Parameter::LAYER, 0},
        {Dithering, "Dithering", Parameter::POPUP, 13},
        {Serpentine, "Serpentine", Parameter::BOOL, 0},
        {BayerSpread, "Bayer Spread", Parameter::FLOAT, 0},
        {Strength, "Strength", Parameter::FLOAT, 0},
    };
    for (Expected const& e : expected)
    {
        Parameter const& p = plugin().getParamDesc(e.index);
        EXPECT_EQ(p.m_UIName, e.uiName);
        EXPECT_EQ(p.m_Type, uint32_t(e.type)) << e.uiName;
        if (e.type == Parameter::POPUP)
        {
            EXPECT_EQ(p.m_NumChoices, e.choices) << e.uiName;
        }
    }
    // Out of the box: levels that change nothing, the adaptive palette of 16 colours, Floyd-Steinberg.
    EXPECT_EQ(plugin().getParamDesc(InputWhite).m_Value.x, 255.0f);
    EXPECT_EQ(plugin().getParamDesc(Gamma).m_Value.x, 1.0f);
    EXPECT_EQ(plugin().getParamDesc(Palette).m_Value.GetInt(), kPaletteAdaptive);
    EXPECT_EQ(plugin().getParamDesc(AdaptiveColours).m_Value.GetInt(), 2);
    EXPECT_EQ(plugin().getParamDesc(Dithering).m_Value.GetInt(), kDitherFloydSteinberg);
    EXPECT_EQ(plugin().getParamDesc(Strength).m_Value.x, 100.0f);
}

Parameter::Value Number(float x)
{
    Parameter::Value value;
    value.x = x;
    return value;
}

Parameter::Value Choice(int choice)
{
    Parameter::Value value;
    value.SetInt(choice);
    return value;
}

// The controls a choice leaves without effect are greyed out.
TEST_F(ShippedEffect, GreysOutWhatTheChoicesLeaveWithoutEffect)
{
    struct Case
    {
        float tint;
        int palette;
        int dithering;
        // Enabled: tint colour, adaptive colours, palette layer, dithering, serpentine, Bayer spread, strength.
        bool enabled[7];
    } const cases[] = {
        {0, kPaletteNone, kDitherFloydSteinberg, {false, false, false, false, false, false, false}},
        {10, kPaletteAdaptive, kDitherFloydSteinberg, {true, true, false, true, true, false, true}},
        {0, kPaletteLayer, kDitherNone, {false, false, true, true, false, false, true}},
        {0, kPaletteEga, kDitherBayer8x8, {false, false, false, true, false, true, true}},
        {0, kPaletteBlackWhite, kDitherBayer8x8, {false, false, false, true, false, false, true}},
    };
    unsigned const watched[7] = {TintColour, AdaptiveColours, PaletteLayer, Dithering,
                                 Serpentine, BayerSpread,     Strength};
    void* state = plugin().initSequenceData();
    plugin().setSequenceData(state);
    for (Case const& c : cases)
    {
        Parameter::Value tint = Number(c.tint), palette = Choice(c.palette), dithering = Choice(c.dithering);
        plugin().setParam(TintAmount, tint);
        plugin().setParam(Palette, palette);
        plugin().setParam(Dithering, dithering);
        plugin().preUIUpdate();
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(!(plugin().getParam(watched[i]).m_Flags & Parameter::Disabled), c.enabled[i])
                << plugin().getParamDesc(watched[i]).m_UIName << " with palette " << c.palette << ", dithering "
                << c.dithering;
    }
    plugin().releaseSequenceData(state);
}

// Renders a 2 x 2 frame of 8-bit pixels in After Effects order (alpha, red, green, blue).
std::vector<uint8_t> Render(std::vector<uint8_t> const& input,
                            std::vector<std::pair<unsigned, Parameter::Value>> const& params)
{
    void* state = GetPlugin(0).initSequenceData();
    EXPECT_TRUE(GetPlugin(0).lockFrame());
    GetPlugin(0).setSequenceData(state);
    for (auto [index, value] : params)
        GetPlugin(0).setParam(index, value);
    GetPlugin(0).grabIntoTexture(-1, const_cast<uint8_t*>(input.data()), 2, 2, 8, 8);
    GetPlugin(0).render(0.0, 2, 2, 8, 1.0f);
    auto const* output = static_cast<uint8_t const*>(GetPlugin(0).grabResultBegin());
    std::vector<uint8_t> frame;
    if (output)
        frame.assign(output, output + input.size());
    GetPlugin(0).grabResultEnd(const_cast<uint8_t*>(output));
    GetPlugin(0).releaseFrame();
    GetPlugin(0).releaseSequenceData(state);
    return frame;
}

TEST_F(ShippedEffect, TintsWithoutAPalette)
{
    std::vector<uint8_t> const input = {255, 200, 100, 50, 255, 0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255};
    std::vector<uint8_t> const frame = Render(input, {{TintAmount, Number(50)}, {Palette, Choice(kPaletteNone)}});
    ASSERT_EQ(frame.size(), input.size());

    // Half-way (Amount 50) towards the colour (255, 170, 60) times the pixel.
    float const tint[3] = {1.0f, 170.0f / 255.0f, 60.0f / 255.0f};
    for (std::size_t p = 0; p < 4; ++p)
    {
        EXPECT_EQ(frame[p * 4], input[p * 4]) << "alpha of pixel " << p;
        for (int c = 0; c < 3; ++c)
        {
            float const expected = input[p * 4 + 1 + c] * (1.0f + tint[c]) / 2.0f;
            EXPECT_NEAR(frame[p * 4 + 1 + c], expected, 1.0) << "pixel " << p << " channel " << c;
        }
    }
}

TEST_F(ShippedEffect, TheDefaultPaletteKeepsAFewColoursAndTheirOpacity)
{
    // Four colours fit the adaptive palette of 16 as they are; the half-transparent pixel is reduced
    // as the colour it shows (white) and premultiplied again.
    std::vector<uint8_t> const input = {255, 200, 100, 50, 255, 0, 0, 0, 128, 128, 128, 128, 255, 16, 240, 96};
    EXPECT_EQ(Render(input, {}), input);
}

TEST_F(ShippedEffect, TheEgaPaletteGivesEgaColours)
{
    std::vector<uint8_t> const input = {255, 200, 100, 50, 255, 10, 20, 30, 255, 90, 90, 250, 255, 250, 250, 250};
    std::vector<uint8_t> const frame =
        Render(input, {{Palette, Choice(kPaletteEga)}, {Dithering, Choice(kDitherNone)}});
    // Nearest EGA colours: brown (AA5500), black, light blue (5555FF), white.
    std::vector<uint8_t> const expected = {255, 0xAA, 0x55, 0x00, 255, 0,   0,   0,
                                           255, 0x55, 0x55, 0xFF, 255, 255, 255, 255};
    EXPECT_EQ(frame, expected);
}

} // namespace
