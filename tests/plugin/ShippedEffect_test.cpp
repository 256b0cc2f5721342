// The shipped effect, from the blob the build packed into the bundle: its parameters, its UI rule and
// the frame it renders with its default values.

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

TEST_F(ShippedEffect, DeclaresItsParametersAndLoadsItsShader)
{
    EXPECT_EQ(plugin().getErrorText(), "");
    ASSERT_EQ(plugin().getNumParams(), 3u);
    EXPECT_EQ(plugin().getParamDesc(0).m_UIName, "Tint Amount");
    EXPECT_EQ(plugin().getParamDesc(0).m_Type, uint32_t(Parameter::FLOAT));
    EXPECT_EQ(plugin().getParamDesc(1).m_UIName, "Tint Colour");
    EXPECT_EQ(plugin().getParamDesc(1).m_Type, uint32_t(Parameter::COLOR));
    EXPECT_EQ(plugin().getParamDesc(2).m_UIName, "Levels Gain");
    EXPECT_EQ(plugin().getParamDesc(2).m_Value.x, 1.0f);
    EXPECT_EQ(plugin().getParamDesc(2).m_Max.x, 4.0f);
}

TEST_F(ShippedEffect, TheColourIsDisabledWithoutAnyTint)
{
    void* state = plugin().initSequenceData();
    plugin().setSequenceData(state);
    Parameter::Value value;
    plugin().setParam(0, value);
    plugin().preUIUpdate();
    EXPECT_TRUE(plugin().getParam(1).m_Flags & Parameter::Disabled);
    value.x = 10.0f;
    plugin().setParam(0, value);
    plugin().preUIUpdate();
    EXPECT_FALSE(plugin().getParam(1).m_Flags & Parameter::Disabled);
    plugin().releaseSequenceData(state);
}

TEST_F(ShippedEffect, RendersTheDefaultTint)
{
    // Pixels in After Effects order: alpha, red, green, blue.
    std::vector<uint8_t> const input = {255, 200, 100, 50, 255, 0, 0, 0, 128, 128, 128, 128, 255, 255, 255, 255};
    void* state = plugin().initSequenceData();
    ASSERT_TRUE(plugin().lockFrame());
    plugin().setSequenceData(state);
    plugin().grabIntoTexture(-1, const_cast<uint8_t*>(input.data()), 2, 2, 8, 8);
    plugin().render(0.0, 2, 2, 8, 1.0f);
    auto const* output = static_cast<uint8_t const*>(plugin().grabResultBegin());
    ASSERT_NE(output, nullptr);
    std::vector<uint8_t> const frame(output, output + input.size());
    plugin().grabResultEnd(const_cast<uint8_t*>(output));
    plugin().releaseFrame();
    plugin().releaseSequenceData(state);

    // Half-way (Amount 50) towards the colour (255, 170, 60) times the pixel, at gain 1.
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

} // namespace
