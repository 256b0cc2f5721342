// Frames through the fake module: the roads of both hosts, worlds in every depth with padded rows,
// check-outs at a time, downsampling, the parameter UI traffic and the failure switches.

#include "host/Host.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "sdk/Effect.h"

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::Rgba;
using host::World;

// Parameter indices in the fake module: the mode popup, the gain slider and the matte layer.
constexpr PF_ParamIndex kMode = 1;
constexpr PF_ParamIndex kGain = 2;
constexpr PF_ParamIndex kMatte = 3;

// Reads the fake module's text log through its exported FakeModuleRecord symbol. It yields an
// empty string when the symbol is absent, so failure messages can still print.
std::string Record(Host& host)
{
    auto record = reinterpret_cast<const char* (*)()>(host.module().symbol("FakeModuleRecord"));
    return record ? record() : "";
}

void ClearRecord(Host& host)
{
    // Calls the module's reset unguarded, so it is only used once a load has succeeded.
    reinterpret_cast<void (*)()>(host.module().symbol("FakeModuleReset"))();
}

std::shared_ptr<World> Gradient(int width, int height)
{
    // An 8-bit ARGB world: red rises with x, green with y, blue is 0.8, and alpha alternates 1 and
    // 0.6 in a checkerboard.
    auto world = std::make_shared<World>(width, height, 8, PixelOrder::ARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            world->setPixel(x, y, Rgba{x / float(width), y / float(height), 0.8f, (x + y) % 2 ? 1.0f : 0.6f});
    return world;
}

// A host with the fake module applied to a gradient.
void Open(Host& host, int width = 6, int height = 4)
{
    // An ASSERT here only returns from this helper; the calling test goes on running.
    ASSERT_TRUE(host.load(QX_FAKE_MODULE)) << host.loadError();
    // The record is cleared after loading, so it holds only what open and the later calls write.
    ClearRecord(host);
    host.setInput(Gradient(width, height));
    ASSERT_EQ(host.open(), PF_Err_NONE);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// One parameterised run: the host application, bits per channel and the extra padding bytes added
// to each row.
struct Case
{
    Host::App app;
    int bits;
    int padding;
};

class HostFrames : public testing::TestWithParam<Case>
{
};

TEST_P(HostFrames, RenderThroughTheHostsRoadInTheHostsLayout)
{
    const Case c = GetParam();
    const bool premiere = c.app == Host::App::PremierePro;
    Host host(c.app);
    host.renderSettings().m_Bits = c.bits;
    host.renderSettings().m_RowPadding = c.padding;
    Open(host);
    ASSERT_TRUE(host.params().setValue(kGain, {0.5}));

    Frame frame;
    ASSERT_EQ(host.renderFrame(frame), PF_Err_NONE) << Record(host);
    // Premiere Pro renders through frame setup, render and setdown; After Effects renders through
    // smart pre-render and smart render.
    EXPECT_EQ(frame.m_Commands, premiere
                                    ? (std::vector<PF_Cmd>{PF_Cmd_FRAME_SETUP, PF_Cmd_RENDER, PF_Cmd_FRAME_SETDOWN})
                                    : (std::vector<PF_Cmd>{PF_Cmd_SMART_PRE_RENDER, PF_Cmd_SMART_RENDER}));
    EXPECT_EQ(frame.m_Bits, c.bits);
    // After Effects worlds are ARGB and Premiere Pro worlds BGRA, and the input and output each
    // use that order.
    const PixelOrder order = premiere ? PixelOrder::BGRA : PixelOrder::ARGB;
    for (const World* world : {&frame.m_Input, &frame.m_Output})
    {
        EXPECT_EQ(world->pixelFormat(), World::FormatOf(c.bits, order));
        // Row bytes are 6 pixels × 4 channels × bits/8, which is 6×bits/2, plus the padding; at 16
        // bits with 10 padding bytes that is 48 + 10 = 58.
        EXPECT_EQ(world->rowBytes(), 6 * c.bits / 2 + c.padding);
        EXPECT_TRUE(world->paddingIntact());
    }
    EXPECT_TRUE(Contains(Record(host), "bits=" + std::to_string(c.bits) +
                                           ",out=6x4,stride=" + std::to_string(6 * c.bits / 2 + c.padding) + ";"))
        << Record(host);

    ASSERT_EQ(frame.m_Output.width(), 6);
    ASSERT_EQ(frame.m_Output.height(), 4);
    // The input layer as the host holds it at time 0 on a timescale of 25, used as the reference
    // for the output.
    const std::shared_ptr<const World> source = host.params().layerAt(0, 0, 25);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const Rgba in = source->pixel(x, y), out = frame.m_Output.pixel(x, y);
            // A gain of 0.5 halves red and blue and leaves alpha alone, within one 8-bit step.
            EXPECT_NEAR(out.r, in.r * 0.5, 1.0 / 255) << x << "," << y;
            EXPECT_NEAR(out.b, in.b * 0.5, 1.0 / 255);
            EXPECT_NEAR(out.a, in.a, 1.0 / 255);
        }

    if (!premiere)
    {
        // The input checked out twice, the second time under the id the render fetches it by.
        ASSERT_EQ(frame.m_LayerCheckouts.size(), 2u);
        // The first checkout asks for an empty rect and gets the full width only as
        // max_result_rect. The second, under the id the render uses, gets all 4 rows.
        EXPECT_EQ(frame.m_LayerCheckouts[0].m_Id, 0x123455);
        EXPECT_EQ(frame.m_LayerCheckouts[0].m_Request.rect.right, 0);
        EXPECT_EQ(frame.m_LayerCheckouts[0].m_Result.max_result_rect.right, 6);
        EXPECT_EQ(frame.m_LayerCheckouts[0].m_Result.result_rect.right, 0);
        EXPECT_EQ(frame.m_LayerCheckouts[1].m_Id, 0x123456);
        EXPECT_EQ(frame.m_LayerCheckouts[1].m_Result.result_rect.bottom, 4);
        // Pixels are checked out for the layer and for the output, but only the layer is checked
        // back in.
        EXPECT_EQ(frame.m_PixelCheckouts, (std::vector<A_long>{0x123456, Frame::kOutputCheckout}));
        EXPECT_EQ(frame.m_PixelCheckins, std::vector<A_long>{0x123456});
    }
    EXPECT_TRUE(Contains(Record(host), "comp=6x4@1/1;")) << Record(host);
    EXPECT_TRUE(Contains(Record(host), "gain=50,matte=none;")) << Record(host);
    EXPECT_EQ(host.openParamCheckouts(), 0);
    EXPECT_EQ(host.suites().outstanding(), 0);
    EXPECT_EQ(host.suites().badReleases(), 0);
    // No frame data remains once the frame is done.
    EXPECT_EQ(host.frameData(), nullptr);
}

// Runs are named by application and depth, for example AfterEffects16.
INSTANTIATE_TEST_SUITE_P(, HostFrames,
                         testing::Values(Case{Host::App::AfterEffects, 8, 0}, Case{Host::App::AfterEffects, 16, 10},
                                         Case{Host::App::AfterEffects, 32, 16}, Case{Host::App::PremierePro, 8, 4},
                                         Case{Host::App::PremierePro, 16, 0}, Case{Host::App::PremierePro, 32, 8}),
                         [](const testing::TestParamInfo<Case>& info)
                         {
                             return std::string(info.param.app == Host::App::PremierePro ? "PremierePro"
                                                                                         : "AfterEffects") +
                                    std::to_string(info.param.bits);
                         });

// Mode 2 makes the module grow the output from 6x4 to 14x12, 4 pixels on every side. The origin of
// (4,4) puts the layer's pixel (0,0) at output (4,4), and the added border is transparent.
TEST(HostFrameRoads, AnOutputTheModuleGrowsKeepsTheLayerAtItsOrigin)
{
    struct Road
    {
        Host::App app;
        Host::Road road;
        std::vector<PF_Cmd> commands;
    } roads[] = {
        {Host::App::AfterEffects, Host::Road::Smart, {PF_Cmd_SMART_PRE_RENDER, PF_Cmd_SMART_RENDER}},
        {Host::App::AfterEffects, Host::Road::Classic, {PF_Cmd_FRAME_SETUP, PF_Cmd_RENDER, PF_Cmd_FRAME_SETDOWN}},
        {Host::App::PremierePro, Host::Road::Auto, {PF_Cmd_FRAME_SETUP, PF_Cmd_RENDER, PF_Cmd_FRAME_SETDOWN}},
    };
    for (const Road& r : roads)
    {
        Host host(r.app);
        host.renderSettings().m_Road = r.road;
        Open(host);
        ASSERT_TRUE(host.params().setValue(kMode, {2}));
        Frame frame;
        ASSERT_EQ(host.renderFrame(frame), PF_Err_NONE);
        EXPECT_EQ(frame.m_Commands, r.commands);
        ASSERT_EQ(frame.m_Output.width(), 14);
        ASSERT_EQ(frame.m_Output.height(), 12);
        EXPECT_EQ(frame.m_Origin.x, 4);
        EXPECT_EQ(frame.m_Origin.y, 4);
        EXPECT_EQ(frame.m_Output.pixel(4, 4).g, host.params().layerAt(0, 0, 25)->pixel(0, 0).g);
        EXPECT_EQ(frame.m_Output.pixel(0, 0).a, 0.0f);
    }
}

TEST(HostFrameRoads, EachLayerSourceIsConvertedOnceForAllTheCommandsThatShowIt)
{
    for (Host::Road road : {Host::Road::Classic, Host::Road::Smart})
    {
        Host host;
        host.renderSettings().m_Road = road;
        host.renderSettings().m_Bits = 16;
        Open(host);
        // A 3x2 matte is a second layer source besides the input.
        host.params().setLayer(kMatte, Gradient(3, 2));
        // UI updates, as after changes in the effect controls, then frames at two times.
        ASSERT_EQ(host.updateParamsUI(), PF_Err_NONE);
        ASSERT_EQ(host.updateParamsUI(), PF_Err_NONE);
        Frame first, second;
        ASSERT_EQ(host.renderFrame(first), PF_Err_NONE);
        host.inData().current_time = 1;
        ASSERT_EQ(host.renderFrame(second), PF_Err_NONE);
        // Both sources are converted to 16 bits once each, across two UI updates and two frames at
        // different times, giving 2.
        EXPECT_EQ(host.layerConversions(), 2u);
        EXPECT_EQ(first.m_Input.bitsPerChannel(), 16);

        // Other terms are another conversion; the worlds are those a fresh host makes.
        host.inData().downsample_x = {1, 2};
        Frame half;
        ASSERT_EQ(host.renderFrame(half), PF_Err_NONE);
        EXPECT_EQ(host.layerConversions(), 4u);
        Host fresh;
        fresh.renderSettings().m_Road = road;
        fresh.renderSettings().m_Bits = 16;
        Open(fresh);
        fresh.inData().downsample_x = {1, 2};
        Frame expected;
        ASSERT_EQ(fresh.renderFrame(expected), PF_Err_NONE);
        ASSERT_EQ(half.m_Input.width(), expected.m_Input.width());
        for (int y = 0; y < half.m_Input.height(); ++y)
            EXPECT_EQ(0, std::memcmp(half.m_Input.row(y), expected.m_Input.row(y), half.m_Input.packedRowBytes()));
    }
}

TEST(HostFrameRoads, ParametersAndLayersAreCheckedOutAtTheFramesTime)
{
    for (Host::App app : {Host::App::AfterEffects, Host::App::PremierePro})
    {
        Host host(app);
        Open(host);
        PF_ParamDef gain = host.params()[kGain];
        gain.u.float_slider.value = 2;
        // Keys at time 10 (timescale 25): gain 2, a 3x2 matte and a dark 0.25 input.
        host.params().setKey(kGain, 10, 25, gain);
        host.params().setLayerKey(kMatte, 10, 25, Gradient(3, 2));
        auto dark = std::make_shared<World>(6, 4, 8, PixelOrder::ARGB);
        dark->fill(Rgba{0.25f, 0.25f, 0.25f, 1});
        host.params().setLayerKey(0, 10, 25, dark);

        host.inData().current_time = 5;
        Frame early;
        ASSERT_EQ(host.renderFrame(early), PF_Err_NONE);
        // At time 5, before the keys, the record shows a gain of 100 and no matte; the record
        // gives gain in percent, as 0.5 showed 50.
        EXPECT_TRUE(Contains(Record(host), "gain=100,matte=none;")) << Record(host);
        // Checkouts and record are cleared, so the checks below see only the second frame.
        host.clearParamCheckouts();
        ClearRecord(host);

        host.inData().current_time = 10;
        Frame late;
        ASSERT_EQ(host.renderFrame(late), PF_Err_NONE);
        EXPECT_TRUE(Contains(Record(host), "gain=200,matte=3x2;")) << Record(host);
        // The dark input 0.25 times the keyed gain 2 gives 0.5.
        EXPECT_NEAR(late.m_Output.pixel(2, 2).r, 0.5, 1.0 / 255);
        ASSERT_FALSE(host.paramCheckouts().empty());
        for (const Host::ParamCheckout& checkout : host.paramCheckouts())
        {
            EXPECT_EQ(checkout.m_Time, 10);
            EXPECT_EQ(checkout.m_TimeScale, 25u);
            EXPECT_EQ(checkout.m_Err, PF_Err_NONE);
        }
        EXPECT_EQ(host.openParamCheckouts(), 0);
    }
}

TEST(HostFrameRoads, DownsamplingShrinksTheWorldsButNotTheLayerSize)
{
    for (Host::App app : {Host::App::AfterEffects, Host::App::PremierePro})
    {
        Host host(app);
        host.renderSettings().m_Road = Host::Road::Classic;
        host.inData().downsample_x = {1, 2};
        host.inData().downsample_y = {1, 2};
        host.inData().pixel_aspect_ratio = {10, 11};
        host.composition().m_PixelAspect = {10, 11};
        Open(host, 8, 6);
        Frame frame;
        ASSERT_EQ(host.renderFrame(frame), PF_Err_NONE);
        // An 8x6 input at half resolution on both axes is given to the module as 4x3, while "in"
        // keeps the full layer size.
        EXPECT_TRUE(Contains(Record(host), "in=8x6,layer=4x3,given=4x3;")) << Record(host);
        EXPECT_TRUE(Contains(Record(host), "comp=8x6@10/11;")) << Record(host);
        EXPECT_EQ(frame.m_Output.width(), 4);
        EXPECT_EQ(frame.m_Output.def()->pix_aspect_ratio.num, 10);
        // Each output pixel is the mean of a 2x2 block.
        const std::shared_ptr<const World> source = host.params().layerAt(0, 0, 25);
        const float mean =
            (source->pixel(2, 2).r + source->pixel(3, 2).r + source->pixel(2, 3).r + source->pixel(3, 3).r) / 4;
        EXPECT_NEAR(frame.m_Output.pixel(1, 1).r, mean, 1.0 / 255);
    }
}

TEST(HostFrameRoads, DepthsTheModuleDidNotDeclareAreNotAsked)
{
    Host host(Host::App::AfterEffects);
    host.renderSettings().m_Bits = 32;
    host.renderSettings().m_Road = Host::Road::Classic;
    Open(host);
    // Floats only on the smart road; deep colour was declared.
    EXPECT_EQ(host.renderBits(32), 16);
    host.renderSettings().m_Road = Host::Road::Auto;
    EXPECT_EQ(host.renderBits(32), 32);
    host.renderSettings().m_HonourModuleDepths = false;
    host.renderSettings().m_Road = Host::Road::Classic;
    EXPECT_EQ(host.renderBits(32), 32);
}

TEST(HostFrameRoads, MissingSuitesAndFailingCallbacksReachTheModule)
{
    // Each failure either hides one suite or makes one host callback return the expected error.
    // layerCheckouts is how many layer checkouts happened before the frame stopped.
    struct Failure
    {
        Host::App app;
        const char* suite;
        A_long version;
        const char* call;
        PF_Err expected;
        std::size_t layerCheckouts;
    } failures[] = {
        // Through the suite handler: 516. Through the basic suite directly: 13.
        {Host::App::AfterEffects, kAEGPLayerSuite, kAEGPLayerSuiteVersion11, nullptr, PF_Err_MISSING_SUITE, 0},
        {Host::App::AfterEffects, kPFPixelDataSuite, kPFPixelDataSuiteVersion1, nullptr, PF_Err_SUITE_NOT_FOUND, 2},
        {Host::App::PremierePro, kPFPixelDataSuite, kPFPixelDataSuiteVersion1, nullptr, PF_Err_SUITE_NOT_FOUND, 0},
        // The module cannot tell the depth and refuses the frame.
        {Host::App::AfterEffects, kPFWorldSuite, kPFWorldSuiteVersion2, nullptr, PF_Err_BAD_CALLBACK_PARAM, 2},
        {Host::App::AfterEffects, nullptr, 0, "checkout_layer", PF_Err_OUT_OF_MEMORY, 1},
        {Host::App::AfterEffects, nullptr, 0, "checkout_layer_pixels", PF_Err_OUT_OF_MEMORY, 2},
        {Host::App::AfterEffects, nullptr, 0, "checkout_output", PF_Err_INTERNAL_FAILURE, 2},
        {Host::App::PremierePro, nullptr, 0, "fill", PF_Err_INTERNAL_FAILURE, 0},
    };
    for (const Failure& f : failures)
    {
        SCOPED_TRACE(f.suite ? f.suite : f.call);
        Host host(f.app);
        Open(host);
        if (f.suite)
            host.setSuiteMissing(f.suite, f.version);
        if (f.call)
            host.setCallError(f.call, f.expected);
        Frame frame;
        EXPECT_EQ(host.renderFrame(frame), f.expected);
        EXPECT_EQ(frame.m_LayerCheckouts.size(), f.layerCheckouts);
        // Nothing was rendered: the host's marker is left, or the clear the module starts with.
        if (!frame.m_Output.empty())
        {
            // A failed frame leaves either the host's unrendered marker at (1,1) or the zero alpha
            // of the clear the module starts with.
            EXPECT_TRUE(frame.m_Output.unrendered(1, 1) || frame.m_Output.pixel(1, 1).a == 0.0f);
        }
        // Suites acquired before the failure are still all released.
        EXPECT_EQ(host.suites().outstanding(), 0);

        // Offered again, it works again.
        if (f.suite)
            host.setSuiteMissing(f.suite, f.version, false);
        if (f.call)
            host.setCallError(f.call, PF_Err_NONE);
        Frame again;
        // Restoring the suite or the call lets the same host render again.
        EXPECT_EQ(host.renderFrame(again), PF_Err_NONE);
    }
    Host host(Host::App::AfterEffects);
    Open(host);
    host.setSuiteMissing(kPFWorldSuite, kPFWorldSuiteVersion2);
    Frame frame;
    host.renderFrame(frame);
    // A missing world suite makes the host report exactly one message.
    EXPECT_EQ(host.messages(), std::vector<std::string>{"Couldn't load suite."});
}

TEST(HostParamUI, UpdatesAndChangedValuesAreRecorded)
{
    for (Host::App app : {Host::App::AfterEffects, Host::App::PremierePro})
    {
        Host host(app);
        Open(host);
        // Changes made during open are cleared, so the description below holds only what follows.
        host.clearParamChanges();
        ASSERT_TRUE(host.params().setValue(kMode, {2}));
        ASSERT_EQ(host.updateParamsUI(), PF_Err_NONE);
        EXPECT_STREQ(host.params()[kGain].name, "Gain (fixed)");
        // Mode 2 makes the module rename the gain parameter and disable it in the UI, and find()
        // locates it under the new name.
        EXPECT_TRUE(host.params()[kGain].ui_flags & PF_PUI_DISABLED);
        EXPECT_EQ(host.params().find("Gain (fixed)"), kGain);

        ASSERT_EQ(host.userChangedParam(kMode), PF_Err_NONE);
        // A user change of mode makes the module set the gain value to 2.
        EXPECT_EQ(host.params()[kGain].u.float_slider.value, 2.0);
        // The ids came through as they were.
        EXPECT_EQ(host.params()[kGain].uu.id, 3);

        ASSERT_TRUE(host.params().setValue(kMode, {1}));
        ASSERT_EQ(host.updateParamsUI(), PF_Err_NONE);
        // The three changes are recorded in order: the disable, the value change and the re-enable
        // after mode 1.
        EXPECT_EQ(host.describeParamChanges(), "UPDATE_PARAMS_UI #2 \"Gain (fixed)\" disabled\n"
                                               "USER_CHANGED_PARAM #2 \"Gain (fixed)\" value changed\n"
                                               "UPDATE_PARAMS_UI #2 \"Gain\" enabled\n");

        // A failing UI update is the module's to handle; nothing changes.
        host.clearParamChanges();
        // With UpdateParamUI failing, the error reaches the caller and no parameter change is
        // recorded.
        host.setCallError("UpdateParamUI", PF_Err_INTERNAL_FAILURE);
        EXPECT_EQ(host.updateParamsUI(), PF_Err_INTERNAL_FAILURE);
        EXPECT_TRUE(host.paramChanges().empty());
    }
}

} // namespace
