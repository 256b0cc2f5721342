// Frames through the built bundle in both hosts and on both roads: a pass-through effect gives its
// input back, extents the script chooses become the output's size and place, reduced resolution
// reaches the script, and the error roads return the host's codes without leaving a lock behind.

#include "EffectScenario.h"
#include "SamePixels.h"
#include "ScenarioBundle.h"

#include "host/Host.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::World;

struct Road
{
    Host::App m_App;
    Host::Road m_Road;
    char const* m_Name;
};

Road const kRoads[] = {
    {Host::App::AfterEffects, Host::Road::Classic, "AfterEffectsRender"},
    {Host::App::AfterEffects, Host::Road::Smart, "AfterEffectsSmartRender"},
    {Host::App::PremierePro, Host::Road::Classic, "PremiereProRender"},
};

class Scenario
{
public:
    Scenario(Road road, e2e::Files const& files) : m_Host(road.m_App)
    {
        m_Bundle.setContent(files);
        m_Loaded = m_Host.load(m_Bundle.modulePath());
        m_Host.renderSettings().m_Road = road.m_Road;
        // The depth each case asks for, whatever the road would pick by itself.
        m_Host.renderSettings().m_HonourModuleDepths = false;
    }

    bool open()
    {
        return m_Loaded && m_Host.open() == PF_Err_NONE;
    }
    Host& host()
    {
        return m_Host;
    }

private:
    e2e::ScenarioBundle m_Bundle;
    Host m_Host;
    bool m_Loaded = false;
};

// A source that holds every value the depth has (16 bits: 0 to 32768), channel after channel.
// Power-of-two sizes keep every texture sample on a texel centre.
std::shared_ptr<World> EveryValue(int bits)
{
    int const side = bits == 16 ? 128 : 16;
    auto world = std::make_shared<World>(side, side, bits, PixelOrder::ARGB);
    long k = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            double argb[4];
            for (double& v : argb)
            {
                if (bits == 8)
                    v = double((k * 7) % 256);
                else if (bits == 16)
                    v = double(k % 32769);
                else
                    v = double(k % 97) / 64.0 - 0.25;
                ++k;
            }
            world->setChannels(x, y, argb);
        }
    return world;
}

// Every 16-bit value comes back but 16385: the upload widens 16384 and 16385 to the same value.
uint16_t RoundTrip16(uint16_t v)
{
    return v == 16385 ? 16384 : v;
}

struct PassThroughCase
{
    Road m_Road;
    int m_Bits;
    int m_RowPadding;
};

std::ostream& operator<<(std::ostream& out, PassThroughCase const& c)
{
    return out << c.m_Road.m_Name << c.m_Bits << "bit" << (c.m_RowPadding ? "Padded" : "");
}

class PassThrough : public testing::TestWithParam<PassThroughCase>
{
};

TEST_P(PassThrough, GivesTheInputBack)
{
    PassThroughCase const& c = GetParam();
    Scenario scenario(c.m_Road, e2e::PassThroughEffect());
    ASSERT_TRUE(scenario.open());
    Host& host = scenario.host();
    host.renderSettings().m_Bits = c.m_Bits;
    host.renderSettings().m_RowPadding = c.m_RowPadding;
    host.setInput(EveryValue(c.m_Bits));
    // A frame that fell back to copying its input would fail here instead of passing unseen.
    host.setCallError("copy", 0x5EED);

    Frame frame;
    ASSERT_EQ(host.renderFrame(frame), PF_Err_NONE);
    World const& in = frame.m_Input;
    World const& out = frame.m_Output;
    ASSERT_EQ(out.bitsPerChannel(), c.m_Bits);
    ASSERT_EQ(out.width(), in.width());
    ASSERT_EQ(out.height(), in.height());
    EXPECT_TRUE(out.paddingIntact());

    int wrong = 0;
    for (int y = 0; y < in.height(); ++y)
    {
        if (c.m_Bits != 16)
        {
            wrong += std::memcmp(out.row(y), in.row(y), in.packedRowBytes()) != 0;
            continue;
        }
        for (std::size_t i = 0; i < in.packedRowBytes() / 2; ++i)
        {
            uint16_t a, b;
            std::memcpy(&a, in.row(y) + 2 * i, 2);
            std::memcpy(&b, out.row(y) + 2 * i, 2);
            wrong += b != RoundTrip16(a);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(host.openParamCheckouts(), 0);
    EXPECT_EQ(host.suites().outstanding(), 0);
}

std::vector<PassThroughCase> PassThroughCases()
{
    std::vector<PassThroughCase> cases;
    for (Road road : kRoads)
        for (int bits : {8, 16, 32})
            cases.push_back({road, bits, 0});
    for (Road road : kRoads)
        cases.push_back({road, 8, 12});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllRoads, PassThrough, testing::ValuesIn(PassThroughCases()),
                         testing::PrintToStringParamName());

// Fills whatever it renders with one colour, at the extent preRender chooses for a 100 x 80 layer.
e2e::Files ExtentEffect(int width, int height)
{
    return {{"config.xml", e2e::Config()},
            {"fx.js", "var fill;\n"
                      "function setup() { fill = QX_initShader(\"fill\"); }\n"
                      "function preRender(w, h) { if (w == 100 && h == 80) QX_setOutputExtent(" +
                          std::to_string(width) + ", " + std::to_string(height) +
                          "); }\n"
                          "function draw() { QX_renderShader(fill, QX_getSequenceRT(), false); }\n"},
            {"fill.frag", "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n"}};
}

std::shared_ptr<World> Layer(int width, int height)
{
    auto world = std::make_shared<World>(width, height, 32, PixelOrder::ARGB);
    world->fill(host::Rgba{0.1f, 0.2f, 0.3f, 1.0f});
    return world;
}

// Pixels the fill shader painted, and pixels left zero.
void CountPixels(World const& world, int& painted, int& zero, int& other)
{
    painted = zero = other = 0;
    for (int y = 0; y < world.height(); ++y)
        for (int x = 0; x < world.width(); ++x)
        {
            std::array<float, 4> const c = e2e::ShaderColour(world, x, y);
            if (c == std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f})
                ++painted;
            else if (c == std::array<float, 4>{0, 0, 0, 0})
                ++zero;
            else
                ++other;
        }
}

class Extents : public testing::Test
{
protected:
    void open(Road road, int width, int height)
    {
        m_Scenario = std::make_unique<Scenario>(road, ExtentEffect(width, height));
        ASSERT_TRUE(m_Scenario->open());
        host().renderSettings().m_Bits = 32;
        host().setInput(Layer(100, 80));
    }
    Host& host()
    {
        return m_Scenario->host();
    }

    std::unique_ptr<Scenario> m_Scenario;
};

TEST_F(Extents, SmartPreRenderCentresTheScriptsExtentOnTheLayer)
{
    open(kRoads[1], 200, 50);
    Frame frame;
    ASSERT_EQ(host().renderFrame(frame), PF_Err_NONE);

    PF_LRect const expected{-50, 15, 150, 65};
    EXPECT_EQ(std::memcmp(&frame.m_PreRender.result_rect, &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&frame.m_PreRender.max_result_rect, &expected, sizeof expected), 0);
    EXPECT_EQ(frame.m_PreRender.flags, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);

    // One check-out to learn the layer's extent, one for its pixels, which the render fetches.
    ASSERT_EQ(frame.m_LayerCheckouts.size(), 2u);
    host::LayerCheckout const& extent = frame.m_LayerCheckouts[0];
    host::LayerCheckout const& pixels = frame.m_LayerCheckouts[1];
    EXPECT_EQ(extent.m_Id, 0x123455);
    EXPECT_EQ(extent.m_Index, 0);
    EXPECT_EQ(extent.m_Request.rect.right, 0);
    EXPECT_EQ(extent.m_Request.channel_mask, PF_ChannelMask_ARGB);
    EXPECT_EQ(extent.m_Request.preserve_rgb_of_zero_alpha, 1);
    EXPECT_EQ(pixels.m_Id, 0x123456);
    EXPECT_EQ(pixels.m_Request.rect.right, 100);
    EXPECT_EQ(pixels.m_Request.rect.bottom, 80);
    EXPECT_EQ(frame.m_PixelCheckouts, (std::vector<A_long>{0x123456, Frame::kOutputCheckout}));

    ASSERT_EQ(frame.m_Output.width(), 200);
    ASSERT_EQ(frame.m_Output.height(), 50);
    int painted, zero, other;
    CountPixels(frame.m_Output, painted, zero, other);
    EXPECT_EQ(painted, 200 * 50);
}

TEST_F(Extents, SmartPreRenderOfAKeptSizeUnitesTheLayersExtent)
{
    open(kRoads[1], 100, 80);
    Frame frame;
    ASSERT_EQ(host().renderFrame(frame), PF_Err_NONE);
    PF_LRect const layer{0, 0, 100, 80};
    EXPECT_EQ(std::memcmp(&frame.m_PreRender.result_rect, &layer, sizeof layer), 0);
    EXPECT_EQ(std::memcmp(&frame.m_PreRender.max_result_rect, &layer, sizeof layer), 0);
    // The extent reaches the request's right and bottom edges.
    EXPECT_EQ(frame.m_PreRender.flags, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
}

TEST_F(Extents, FrameSetupInAfterEffectsSizesTheOutputAndKeepsTheLayerCentred)
{
    struct Case
    {
        PF_RationalScale m_Aspect;
        A_long m_Width, m_Height, m_X, m_Y;
    };
    for (Case c : {Case{{1, 1}, 60, 40, -20, -20}, Case{{2, 1}, 120, 40, 10, -20}})
    {
        open(kRoads[0], 60, 40);
        host().inData().pixel_aspect_ratio = c.m_Aspect;
        Frame frame;
        ASSERT_EQ(host().renderFrame(frame), PF_Err_NONE);
        EXPECT_EQ(frame.m_OutWidth, c.m_Width);
        EXPECT_EQ(frame.m_OutHeight, c.m_Height);
        EXPECT_EQ(frame.m_Origin.x, c.m_X);
        EXPECT_EQ(frame.m_Origin.y, c.m_Y);
        ASSERT_EQ(frame.m_Output.width(), c.m_Width);
        int painted, zero, other;
        CountPixels(frame.m_Output, painted, zero, other);
        EXPECT_EQ(painted, c.m_Width * c.m_Height);
        // No frame data in After Effects.
        EXPECT_EQ(host().frameData(), nullptr);
    }
}

TEST_F(Extents, FrameSetupInPremiereGrowsTheOutputButNeverShrinksIt)
{
    // Larger: the output grows to the extent, centred on the layer, and is painted whole.
    open(kRoads[2], 160, 120);
    Frame larger;
    ASSERT_EQ(host().renderFrame(larger), PF_Err_NONE);
    EXPECT_EQ(larger.m_OutWidth, 160);
    EXPECT_EQ(larger.m_OutHeight, 120);
    EXPECT_EQ(larger.m_Origin.x, 30);
    EXPECT_EQ(larger.m_Origin.y, 20);
    int painted, zero, other;
    CountPixels(larger.m_Output, painted, zero, other);
    EXPECT_EQ(painted, 160 * 120);

    // Smaller: the output stays the layer's size; the rendered 60 x 40 lands in its centre and the
    // rest is cleared.
    open(kRoads[2], 60, 40);
    Frame smaller;
    ASSERT_EQ(host().renderFrame(smaller), PF_Err_NONE);
    ASSERT_EQ(smaller.m_Output.width(), 100);
    ASSERT_EQ(smaller.m_Output.height(), 80);
    CountPixels(smaller.m_Output, painted, zero, other);
    EXPECT_EQ(painted, 60 * 40);
    EXPECT_EQ(zero, 100 * 80 - 60 * 40);
    EXPECT_EQ(e2e::ShaderColour(smaller.m_Output, 19, 20)[3], 0.0f);
    EXPECT_EQ(e2e::ShaderColour(smaller.m_Output, 20, 20)[3], 1.0f);
    EXPECT_EQ(e2e::ShaderColour(smaller.m_Output, 79, 59)[3], 1.0f);
    EXPECT_EQ(e2e::ShaderColour(smaller.m_Output, 80, 59)[3], 0.0f);
    EXPECT_EQ(e2e::ShaderColour(smaller.m_Output, 79, 60)[3], 0.0f);
    // Frame data lives from FRAME_SETUP to FRAME_SETDOWN.
    EXPECT_EQ(host().frameData(), nullptr);
    EXPECT_EQ(host().handles().badCalls(), 0);
}

// Writes what the plug-in object was told about the frame into the first two pixels: the
// downsample factors and the input origin, then the composition size and pixel aspect.
e2e::Files ProbeEffect()
{
    return {{"config.xml", e2e::Config()},
            {"fx.js", "var probe;\n"
                      "function setup() { probe = QX_initShader(\"probe\"); }\n"
                      "function draw() {\n"
                      "  var d = QX_getDownsampleRatio(), o = QX_getInputOrigin(), c = QX_getContextExtent();\n"
                      "  QX_setShaderParamVal(probe, \"Frame\", [d[0], d[1], o[0], o[1]]);\n"
                      "  QX_setShaderParamVal(probe, \"Comp\", [c[0], c[1], c[2], QX_getTime()]);\n"
                      "  QX_renderShader(probe, QX_getSequenceRT(), false);\n"
                      "}\n"},
            {"probe.frag", "uniform vec4 Frame;\nuniform vec4 Comp;\n"
                           "void main() { gl_FragColor = gl_FragCoord.x < 1.0 ? Frame : Comp; }\n"}};
}

class Resolution : public testing::TestWithParam<Road>
{
};

TEST_P(Resolution, HalfResolutionPassesTwoAndScalesTheSizes)
{
    Scenario scenario(GetParam(), ProbeEffect());
    ASSERT_TRUE(scenario.open());
    Host& host = scenario.host();
    host.renderSettings().m_Bits = 32;
    host.setInput(Layer(100, 80));
    host.inData().downsample_x = {1, 2};
    host.inData().downsample_y = {1, 2};
    host.inData().current_time = 50;
    host.inData().time_scale = 25;
    host.composition().m_Width = 1920;
    host.composition().m_Height = 1080;
    host.composition().m_PixelAspect = {10, 11};

    Frame frame;
    ASSERT_EQ(host.renderFrame(frame), PF_Err_NONE);
    // A kept size stays the reduced layer's.
    EXPECT_EQ(frame.m_Input.width(), 50);
    EXPECT_EQ(frame.m_Output.width(), 50);
    EXPECT_EQ(frame.m_Output.height(), 40);

    std::array<float, 4> const seen = e2e::ShaderColour(frame.m_Output, 0, 0);
    EXPECT_EQ(seen[0], 2.0f);
    EXPECT_EQ(seen[1], 2.0f);
    std::array<float, 4> const comp = e2e::ShaderColour(frame.m_Output, 1, 0);
    EXPECT_EQ(comp[0], 1920.0f);
    EXPECT_EQ(comp[1], 1080.0f);
    EXPECT_FLOAT_EQ(comp[2], 10.0f / 11.0f);
    EXPECT_EQ(comp[3], 2.0f);
}

INSTANTIATE_TEST_SUITE_P(AllRoads, Resolution, testing::ValuesIn(kRoads),
                         [](testing::TestParamInfo<Road> const& info) { return std::string(info.param.m_Name); });

class Failures : public testing::TestWithParam<Road>
{
protected:
    void SetUp() override
    {
        m_Scenario = std::make_unique<Scenario>(GetParam(), e2e::PassThroughEffect());
        ASSERT_TRUE(m_Scenario->open());
        host().setInput(EveryValue(8));
    }
    Host& host()
    {
        return m_Scenario->host();
    }
    bool smart() const
    {
        return GetParam().m_Road == Host::Road::Smart;
    }
    bool premiere() const
    {
        return GetParam().m_App == Host::App::PremierePro;
    }

    // The render steps of the road, on a frame whose input a test may change in between.
    PF_Err prepare(Frame& frame)
    {
        return smart() ? host().smartPreRender(frame) : host().frameSetup(frame);
    }
    PF_Err render(Frame& frame)
    {
        PF_Err const err = smart() ? host().smartRender(frame) : host().render(frame);
        if (!smart())
            host().frameSetdown(frame);
        return err;
    }

    // A frame rendered on another thread after the failure: nothing was left locked.
    void expectAFrameStillRenders()
    {
        Frame after;
        EXPECT_EQ(e2e::RenderFromAnotherThread(host(), after), PF_Err_NONE);
        ASSERT_FALSE(after.m_Output.empty());
        EXPECT_EQ(std::memcmp(after.m_Output.row(3), after.m_Input.row(3), after.m_Input.packedRowBytes()), 0);
        EXPECT_EQ(host().escapedExceptions(), 0);
    }

    std::unique_ptr<Scenario> m_Scenario;
};

// Without sequence data SMART_PRE_RENDER checks out no pixels, so only the RENDER road has a frame
// to copy into.
class RenderRoadFailures : public Failures
{
};

// Premiere Pro reads its input world directly; After Effects through the pixel data suite.
class AfterEffectsFailures : public Failures
{
};

class SmartRenderFailures : public Failures
{
};

TEST_P(RenderRoadFailures, WithoutSequenceDataTheInputIsCopied)
{
    PF_Handle const handle = host().sequenceData();
    host().setSequenceData(nullptr);
    Frame frame;
    ASSERT_EQ(host().renderFrame(frame), PF_Err_NONE);
    ASSERT_EQ(frame.m_Output.width(), frame.m_Input.width());
    for (int y = 0; y < frame.m_Input.height(); ++y)
        ASSERT_EQ(std::memcmp(frame.m_Output.row(y), frame.m_Input.row(y), frame.m_Input.packedRowBytes()), 0) << y;
    host().setSequenceData(handle);
}

TEST_P(Failures, AnInputOfAnUnknownPixelFormatIsCopiedNotUploaded)
{
    Frame frame;
    ASSERT_EQ(prepare(frame), PF_Err_NONE);
    frame.m_Input.setPixelFormat(0x12345678);
    // The host's copy utility cannot read that format either, and says so.
    EXPECT_EQ(render(frame), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(frame.m_Output.unrendered());
    expectAFrameStillRenders();
}

TEST_P(AfterEffectsFailures, AMissingPixelDataSuiteFailsTheFrameWith13)
{
    host().setSuiteMissing(kPFPixelDataSuite, kPFPixelDataSuiteVersion1);
    Frame frame;
    EXPECT_EQ(host().renderFrame(frame), PF_Err_SUITE_NOT_FOUND);
    EXPECT_TRUE(frame.m_Output.unrendered());
    host().setSuiteMissing(kPFPixelDataSuite, kPFPixelDataSuiteVersion1, false);
    expectAFrameStillRenders();
}

TEST_P(Failures, AMissingSuiteOfTheSuiteHandlerFailsTheFrameWith516)
{
    // The composition's size: the layer suite in After Effects; the frame data's handle suite in
    // Premiere Pro.
    char const* name = premiere() ? kPFHandleSuite : kAEGPLayerSuite;
    A_long const version = premiere() ? kPFHandleSuiteVersion2 : kAEGPLayerSuiteVersion11;
    host().setSuiteMissing(name, version);
    Frame frame;
    EXPECT_EQ(host().renderFrame(frame), PF_Err_MISSING_SUITE);
    host().setSuiteMissing(name, version, false);
    expectAFrameStillRenders();
}

TEST_P(SmartRenderFailures, TheHostsCheckOutErrorsAreReturned)
{
    for (char const* call : {"checkout_layer_pixels", "checkout_output"})
    {
        SCOPED_TRACE(call);
        host().setCallError(call, 0x1234);
        Frame frame;
        EXPECT_EQ(host().renderFrame(frame), 0x1234);
        EXPECT_TRUE(frame.m_Output.unrendered());
        host().setCallError(call, PF_Err_NONE);
    }
    // A failed first check-out at SMART_PRE_RENDER: no second one, and its error is the answer.
    host().setCallError("checkout_layer", 0x4321);
    Frame frame;
    EXPECT_EQ(host().renderFrame(frame), 0x4321);
    ASSERT_EQ(frame.m_LayerCheckouts.size(), 1u);
    EXPECT_EQ(frame.m_LayerCheckouts[0].m_Id, 0x123455);
    host().setCallError("checkout_layer", PF_Err_NONE);
    expectAFrameStillRenders();
}

std::string RoadName(testing::TestParamInfo<Road> const& info)
{
    return info.param.m_Name;
}

INSTANTIATE_TEST_SUITE_P(AllRoads, Failures, testing::ValuesIn(kRoads), RoadName);
INSTANTIATE_TEST_SUITE_P(RenderRoads, RenderRoadFailures, testing::Values(kRoads[0], kRoads[2]), RoadName);
INSTANTIATE_TEST_SUITE_P(AfterEffectsRoads, AfterEffectsFailures, testing::Values(kRoads[0], kRoads[1]), RoadName);
INSTANTIATE_TEST_SUITE_P(SmartRoad, SmartRenderFailures, testing::Values(kRoads[1]), RoadName);

} // namespace

namespace
{

// Colours that tell the channels apart, through both hosts and every depth: a host whose pixels
// reached the shader, or came back from it, in another channel order shows it here.
struct ColourCase
{
    Road m_Road;
    int m_Bits;
};

std::ostream& operator<<(std::ostream& out, ColourCase const& c)
{
    return out << c.m_Road.m_Name << c.m_Bits << "bit";
}

class Colours : public testing::TestWithParam<ColourCase>
{
protected:
    // Renders one frame of an 8 x 8 layer of one colour and returns its centre pixel.
    // Parameters are set by UI name.
    host::Rgba render(e2e::ScenarioBundle& bundle, host::Rgba colour,
                      std::vector<std::pair<char const*, char const*>> const& params = {})
    {
        Host host(GetParam().m_Road.m_App);
        EXPECT_TRUE(host.load(bundle.modulePath()));
        EXPECT_EQ(host.open(), PF_Err_NONE);
        for (auto const& [name, value] : params)
            EXPECT_TRUE(host.params().setValueText(host.params().find(name), value)) << name;
        host.renderSettings().m_Road = GetParam().m_Road.m_Road;
        host.renderSettings().m_Bits = GetParam().m_Bits;
        host.renderSettings().m_HonourModuleDepths = false;
        auto layer = std::make_shared<World>(8, 8, 32, PixelOrder::ARGB);
        layer->fill(colour);
        host.setInput(layer);
        Frame frame;
        EXPECT_EQ(host.renderFrame(frame), PF_Err_NONE);
        EXPECT_EQ(frame.m_Output.bitsPerChannel(), GetParam().m_Bits);
        return frame.m_Output.empty() ? host::Rgba{} : frame.m_Output.pixel(4, 4);
    }
    // One step of the depth, plus what the shader's arithmetic may add.
    float step() const
    {
        return GetParam().m_Bits == 8 ? 1.0f / 255.0f : GetParam().m_Bits == 16 ? 1.0f / 32768.0f : 1e-5f;
    }
};

void ExpectColour(host::Rgba const& out, host::Rgba const& expected, float step)
{
    EXPECT_NEAR(out.r, expected.r, step);
    EXPECT_NEAR(out.g, expected.g, step);
    EXPECT_NEAR(out.b, expected.b, step);
    EXPECT_NEAR(out.a, expected.a, step);
}

TEST_P(Colours, TheShippedEffectTintsGreyAndColouredPixels)
{
    e2e::ScenarioBundle bundle;
    for (host::Rgba const in : {host::Rgba{0.5f, 0.5f, 0.5f, 1.0f}, host::Rgba{0.8f, 0.4f, 0.2f, 1.0f}})
    {
        // Half way (Amount 50) towards the levels times the tint colour (255, 170, 60), without a palette.
        host::Rgba const expected{in.r, in.g * (0.5f + 0.5f * 170.0f / 255.0f), in.b * (0.5f + 0.5f * 60.0f / 255.0f),
                                  in.a};
        ExpectColour(render(bundle, in, {{"Tint Amount", "50"}, {"Palette", "1"}}), expected, step());
    }
}

TEST_P(Colours, ARedOnlyShaderKeepsRedAndAlpha)
{
    // Straight from the layer, and through a CPU surface made of it and a texture made of that:
    // surfaces hold the engine's channel order in both hosts.
    char const* const scripts[] = {
        "var copy;\n"
        "function setup() { copy = QX_initShader(\"copy\"); }\n"
        "function draw() {\n"
        "  QX_setShaderParamVal(copy, \"sInput0\", QX_getSequenceTexture(0));\n"
        "  QX_renderShader(copy, QX_getSequenceRT(), false);\n"
        "}\n",
        "var copy;\n"
        "function setup() { copy = QX_initShader(\"copy\"); }\n"
        "function draw() {\n"
        "  var surface = QX_textureToSurface(QX_getSequenceTexture(0));\n"
        "  QX_setShaderParamVal(copy, \"sInput0\", QX_surfaceToTexture(surface));\n"
        "  QX_renderShader(copy, QX_getSequenceRT(), false);\n"
        "}\n",
    };
    for (char const* script : scripts)
    {
        e2e::ScenarioBundle bundle;
        bundle.setContent({{"config.xml", e2e::Config()},
                           {"fx.js", script},
                           {"copy.frag", "uniform sampler2D sInput0;\n"
                                         "void main() { vec4 c = texture2D(sInput0, gl_TexCoord[0].xy);\n"
                                         "  gl_FragColor = vec4(c.r, 0.0, 0.0, c.a); }\n"}});
        ExpectColour(render(bundle, host::Rgba{0.8f, 0.4f, 0.2f, 0.6f}), host::Rgba{0.8f, 0.0f, 0.0f, 0.6f}, step());
    }
}

std::vector<ColourCase> ColourCases()
{
    std::vector<ColourCase> cases;
    for (Road road : kRoads)
        for (int bits : {8, 16, 32})
            cases.push_back({road, bits});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllRoads, Colours, testing::ValuesIn(ColourCases()), testing::PrintToStringParamName());

// A host renders frames in any order and from its cache, so a frame is the same whatever was
// rendered before it: what draw() leaves undrawn is transparent, not the frame before. Frame 0 fills
// the whole target, frame 1 its left half only, and frame 2 throws before it draws.
class FrameOrder : public testing::TestWithParam<ColourCase>
{
protected:
    // Renders the frames in this order in one host, as a --frames run does.
    std::vector<World> render(std::vector<A_long> const& frames)
    {
        Host host(GetParam().m_Road.m_App);
        EXPECT_TRUE(host.load(m_Bundle.modulePath())) << host.loadError();
        EXPECT_EQ(host.open(), PF_Err_NONE);
        host.renderSettings().m_Road = GetParam().m_Road.m_Road;
        host.renderSettings().m_Bits = GetParam().m_Bits;
        host.renderSettings().m_HonourModuleDepths = false;
        auto layer = std::make_shared<World>(16, 8, 32, PixelOrder::ARGB);
        layer->fill(host::Rgba{0.2f, 0.4f, 0.6f, 1.0f});
        host.setInput(layer);
        std::vector<World> out;
        for (A_long number : frames)
        {
            host.inData().current_time = number * A_long(host.inData().time_step);
            Frame frame;
            EXPECT_EQ(host.renderFrame(frame), PF_Err_NONE);
            out.push_back(std::move(frame.m_Output));
        }
        return out;
    }

    e2e::ScenarioBundle m_Bundle;
};

TEST_P(FrameOrder, AFrameIsTheSameAsRenderedAlone)
{
    m_Bundle.setContent(
        {{"config.xml", e2e::Config()},
         {"fx.js", "var fill;\n"
                   "function setup() { fill = QX_initShader(\"fill\"); }\n"
                   "function draw() {\n"
                   "  var frame = Math.round(QX_getTime() * 25), target = QX_getSequenceRT();\n"
                   "  var size = QX_getSurfaceDim(target);\n"
                   "  if (frame == 2) throw new Error(\"frame 2 is not drawn\");\n"
                   "  QX_setShaderParamVal(fill, \"Level\", 0.25 * (frame + 1));\n"
                   "  if (frame == 1) QX_renderShader(fill, target, false, [0, 0, size[0] / 2, size[1]]);\n"
                   "  else QX_renderShader(fill, target, false);\n"
                   "}\n"},
         {"fill.frag", "uniform float Level;\nvoid main() { gl_FragColor = vec4(Level, 0.5, 0.25, 1.0); }\n"}});
    std::vector<World> const run = render({0, 1, 2});
    ASSERT_EQ(run.size(), 3u);
    for (A_long number = 0; number < 3; ++number)
    {
        std::vector<World> const alone = render({number});
        ASSERT_EQ(alone.size(), 1u);
        EXPECT_TRUE(e2e::SamePixels(run[std::size_t(number)], alone[0])) << "frame " << number;
    }
    // What the frames hold: frame 1's right half and all of frame 2 are transparent.
    World const& half = run[1];
    EXPECT_NEAR(half.pixel(2, 4).r, 0.5f, 1.0f / 255);
    EXPECT_EQ(half.pixel(half.width() - 2, 4).a, 0.0f);
    EXPECT_EQ(half.pixel(half.width() - 2, 4).r, 0.0f);
    for (int y = 0; y < run[2].height(); ++y)
        for (int x = 0; x < run[2].width(); ++x)
            ASSERT_EQ(run[2].pixel(x, y).a + run[2].pixel(x, y).r + run[2].pixel(x, y).g + run[2].pixel(x, y).b, 0.0f)
                << x << "," << y;
}

std::vector<ColourCase> FrameOrderCases()
{
    std::vector<ColourCase> cases;
    for (Road road : kRoads)
        for (int bits : {8, 32})
            cases.push_back({road, bits});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllRoads, FrameOrder, testing::ValuesIn(FrameOrderCases()), testing::PrintToStringParamName());

} // namespace
