// The shipped effect's palette stage through the built bundle, in both hosts and at every depth: a
// frame rendered without a palette gives the pixels the script reads back before it quantises; the
// same quantisation done here by the library on those pixels must give the frame rendered with the
// palette, pixel for pixel. The script, its natives, the surface bridge and the GPU passes around it
// thus add nothing of their own.

#include "EffectScenario.h"
#include "ScenarioBundle.h"

#include "engine/Surface.h"
#include "host/Host.h"
#include "scripting/SurfaceBridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::World;

// A palette-stage setting: the host parameter values and the quantisation they stand for.
struct Setting
{
    char const* m_Name;
    std::vector<std::pair<char const*, char const*>> m_Params;
    bool m_Grey;
    uint32_t m_Colours;
    uint32_t m_Mode;
    float m_Value;
    bool m_Serpentine;
    bool m_LayerPalette;
};

// Popup values count from 1 in menu order (see content/fx.js).
Setting const kSettings[] = {
    {"EgaFloydSteinberg", {{"Palette", "16"}, {"Dithering", "2"}}, false, 20, 3, 0.25f, true, false},
    {"CgaBayer4x4",
     {{"Palette", "11"}, {"Dithering", "12"}, {"Bayer Spread", "35"}},
     false,
     15,
     14,
     0.35f,
     true,
     false},
    {"Adaptive64JarvisLevels",
     {{"Palette", "2"},
      {"Adaptive Colours", "4"},
      {"Dithering", "3"},
      {"Serpentine", "0"},
      {"Gamma", "1.3"},
      {"Input Black", "20"}},
     false,
     5,
     4,
     0.25f,
     false,
     false},
    {"LayerPaletteAtkinson", {{"Palette", "3"}, {"Dithering", "5"}}, false, 0, 6, 0.25f, true, true},
    {"BlackWhiteStucki", {{"Palette", "4"}, {"Dithering", "4"}}, true, 1, 5, 0.5f, true, false},
};

struct Case
{
    Host::App m_App;
    int m_Bits;
    Setting const* m_Setting;
};

std::ostream& operator<<(std::ostream& out, Case const& c)
{
    return out << (c.m_App == Host::App::PremierePro ? "PremierePro" : "AfterEffects") << c.m_Bits << "bit"
               << c.m_Setting->m_Name;
}

// An opaque layer of smooth gradients, the ground on which dithering shows, in the depth and order
// of the host. The palette stage reduces straight colour, so opaque pixels leave nothing to
// premultiply and the comparison can be exact.
std::shared_ptr<World> Gradients(int bits, PixelOrder order)
{
    int const width = 48;
    int const height = 32;
    World world(width, height, 32, PixelOrder::ARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float const u = float(x) / float(width - 1);
            float const v = float(y) / float(height - 1);
            world.setPixel(x, y, host::Rgba{u, v, 0.5f + 0.5f * std::sin(6.0f * (u + v)), 1.0f});
        }
    return std::make_shared<World>(world.converted(bits, order));
}

// Four colours a palette layer offers.
std::shared_ptr<World> FourColours(int bits, PixelOrder order)
{
    World world(8, 8, 32, PixelOrder::ARGB);
    host::Rgba const colours[4] = {
        {0.6f, 0.1f, 0.1f, 1.0f}, {0.1f, 0.5f, 0.5f, 1.0f}, {0.95f, 0.9f, 0.7f, 1.0f}, {0.05f, 0.05f, 0.3f, 1.0f}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            world.setPixel(x, y, colours[(y / 4) * 2 + x / 4]);
    return std::make_shared<World>(world.converted(bits, order));
}

// A world's pixels as the script's surfaces hold them: packed rows, channels alpha, red, green, blue
// in the host's range, whatever the host's own order.
void ToSurface(World const& world, Surface& surface)
{
    uint32_t const bpc = uint32_t(world.bitsPerChannel());
    uint32_t const bytes = bpc / 8;
    std::vector<uint8_t> pixels(std::size_t(world.width()) * world.height() * 4 * bytes);
    uint8_t* at = pixels.data();
    for (int y = 0; y < world.height(); ++y)
        for (int x = 0; x < world.width(); ++x)
        {
            double argb[4];
            world.channels(x, y, argb);
            for (double v : argb)
            {
                if (bpc == 8)
                    *at = uint8_t(v);
                else if (bpc == 16)
                {
                    uint16_t const c = uint16_t(v);
                    std::memcpy(at, &c, 2);
                }
                else
                {
                    float const c = float(v);
                    std::memcpy(at, &c, 4);
                }
                at += bytes;
            }
        }
    surface.grabPixels(pixels.data(), uint32_t(world.width()), uint32_t(world.height()), bpc,
                       int64_t(world.width()) * 4 * bytes, true, true);
}

// Pixels of the frame whose channels differ from those of the surface.
int Differences(World const& frame, Surface const& expected)
{
    Surface actual;
    ToSurface(frame, actual);
    int wrong = 0;
    std::size_t const pixelBytes = expected.m_Bpc / 2;
    for (std::size_t i = 0; i < actual.m_Pixels.size(); i += pixelBytes)
        wrong += std::memcmp(&actual.m_Pixels[i], &expected.m_Pixels[i], pixelBytes) != 0;
    return wrong;
}

// Alpha, channel 0 of every pixel, as the frame has it.
void KeepAlpha(World const& frame, Surface& surface)
{
    Surface alpha;
    ToSurface(frame, alpha);
    std::size_t const pixelBytes = surface.m_Bpc / 2;
    for (std::size_t i = 0; i < surface.m_Pixels.size(); i += pixelBytes)
        std::memcpy(&surface.m_Pixels[i], &alpha.m_Pixels[i], pixelBytes / 4);
}

class ShippedPalette : public testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        Case const& c = GetParam();
        m_Host.emplace(c.m_App);
        ASSERT_TRUE(m_Host->load(m_Bundle.modulePath())) << m_Host->loadError();
        ASSERT_EQ(m_Host->open(), PF_Err_NONE);
        m_Host->renderSettings().m_HonourModuleDepths = false;
        m_Host->renderSettings().m_Bits = c.m_Bits;
        m_Order = c.m_App == Host::App::PremierePro ? PixelOrder::BGRA : PixelOrder::ARGB;
        m_Host->setInput(Gradients(c.m_Bits, m_Order));
    }

    void set(char const* name, char const* value)
    {
        host::ParamTable& params = m_Host->params();
        ASSERT_TRUE(params.setValueText(params.find(name), value)) << name;
    }

    World render()
    {
        Frame frame;
        EXPECT_EQ(m_Host->renderFrame(frame), PF_Err_NONE);
        return frame.m_Output;
    }

    e2e::ScenarioBundle m_Bundle;
    std::optional<Host> m_Host;
    PixelOrder m_Order = PixelOrder::ARGB;
};

// The Bayer maps dither the levelled frame in floats, lowered by the mean offset the map adds (the
// mean of 4x4 and 8x8 map entries is one half, of 2x2 entries five eighths). Only a 32-bit frame gives
// those floats back exactly; at 8 and 16 bits the frame read back is rounded, so a few pixels near a
// threshold may dither the other way, and every palette colour may differ by a step of the depth.
void ExpectBayer(World const& graded, World const& reduced, Setting const& setting, int bits)
{
    World const floats = graded.converted(32, PixelOrder::ARGB);
    Surface expected;
    ToSurface(floats, expected);
    float const mean = setting.m_Mode == 13 ? 0.625f : 0.5f;
    float const offset = float(double(mean) * double(setting.m_Value));
    for (std::size_t i = 0; i < expected.m_Pixels.size(); i += 16)
        for (std::size_t lane = 1; lane < 4; ++lane)
        {
            float v;
            std::memcpy(&v, &expected.m_Pixels[i + 4 * lane], 4);
            v -= offset;
            std::memcpy(&expected.m_Pixels[i + 4 * lane], &v, 4);
        }
    ASSERT_TRUE(QuantizeSurface(expected, setting.m_Grey, setting.m_Colours, setting.m_Mode, setting.m_Value,
                                setting.m_Serpentine, nullptr));
    World result(floats.width(), floats.height(), 32, PixelOrder::ARGB);
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
        {
            float argb[4];
            std::memcpy(argb, &expected.m_Pixels[(std::size_t(y) * result.width() + x) * 16], 16);
            result.setPixel(x, y, host::Rgba{argb[1], argb[2], argb[3], graded.pixel(x, y).a});
        }
    double const step = bits == 8 ? 1.0 / 255 : bits == 16 ? 1.0 / 32768 : 0.0;
    int wrong = 0, changed = 0;
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
        {
            host::Rgba const want = result.pixel(x, y), got = reduced.pixel(x, y), before = graded.pixel(x, y);
            float const w[4] = {want.r, want.g, want.b, want.a}, g[4] = {got.r, got.g, got.b, got.a};
            bool differs = false;
            for (int k = 0; k < 4; ++k)
                differs = differs || std::fabs(double(w[k]) - double(g[k])) > step * 1.01;
            wrong += differs;
            changed += std::fabs(before.r - got.r) + std::fabs(before.g - got.g) + std::fabs(before.b - got.b) > 0.01f;
        }
    int const pixels = result.width() * result.height();
    EXPECT_LE(wrong, bits == 32 ? 0 : pixels / 50) << "of " << pixels << " pixels";
    EXPECT_GT(changed, pixels / 4);
}

TEST_P(ShippedPalette, EqualsTheLibraryOnTheReadBackPixels)
{
    Case const& c = GetParam();
    Setting const& setting = *c.m_Setting;
    std::shared_ptr<World> layer;
    if (setting.m_LayerPalette)
    {
        layer = FourColours(c.m_Bits, m_Order);
        m_Host->params().setLayer(m_Host->params().find("Palette Layer"), layer);
    }
    for (auto const& [name, value] : setting.m_Params)
        set(name, value);

    // Everything but the palette: what the script reads back before it quantises.
    set("Palette", "1");
    World const graded = render();
    set("Palette", setting.m_Params[0].second);
    World const reduced = render();
    ASSERT_EQ(graded.bitsPerChannel(), c.m_Bits);
    ASSERT_EQ(reduced.width(), graded.width());
    ASSERT_EQ(reduced.height(), graded.height());

    Surface palette;
    if (layer)
        ToSurface(*layer, palette);
    if (setting.m_Mode >= 13)
    {
        ExpectBayer(graded, reduced, setting, c.m_Bits);
        return;
    }
    Surface expected;
    ToSurface(graded, expected);
    ASSERT_TRUE(QuantizeSurface(expected, setting.m_Grey, setting.m_Colours, setting.m_Mode, setting.m_Value,
                                setting.m_Serpentine, layer ? &palette : nullptr));
    // The last pass takes alpha from the levelled frame, not from the quantised surface.
    KeepAlpha(graded, expected);
    EXPECT_EQ(Differences(reduced, expected), 0);
    // And the palette did something: a frame that came back unreduced would also pass above when
    // the library changed nothing.
    EXPECT_GT(Differences(graded, expected), graded.width() * graded.height() / 4);
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (Host::App app : {Host::App::AfterEffects, Host::App::PremierePro})
        for (int bits : {8, 16, 32})
            for (Setting const& setting : kSettings)
                cases.push_back({app, bits, &setting});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BothHosts, ShippedPalette, testing::ValuesIn(Cases()),
                         [](testing::TestParamInfo<Case> const& info)
                         {
                             std::ostringstream name;
                             name << info.param;
                             return name.str();
                         });

} // namespace
