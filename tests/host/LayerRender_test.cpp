// The host rendering an effect's own layer for it, with a module of this program that counts: its
// frame n holds n + 1 in the red byte of its first pixel, one more than the frame before it, which
// it asks the host for through the layer render suites. A module that asks for its own frame again
// and again is refused once the host's renders are nested too deep.

#include "host/Host.h"

#include <gtest/gtest.h>

#include "sdk/Effect.h"

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::World;

struct Counter
{
    AEGP_PluginID m_Id = 0;
    // Asks for the frame at its own time instead of the one before.
    bool m_Runaway = false;
    // Registers under no id, so the host refuses its render options.
    bool m_Unregistered = false;
};
Counter s_Counter;

template <class Table>
const Table* Acquire(PF_InData* in, const char* name, A_long version)
{
    const void* table = nullptr;
    in->basic_suite->AcquireSuite(name, version, &table);
    return static_cast<const Table*>(table);
}

// The red byte of the frame at `time`, or -1 when the host gives none; the error of the render.
int PreviousRed(PF_InData* in, A_long time, PF_Err& err)
{
    auto* options =
        Acquire<AEGP_LayerRenderOptionsSuite2>(in, kAEGPLayerRenderOptionsSuite, kAEGPLayerRenderOptionsSuiteVersion2);
    auto* render = Acquire<AEGP_RenderSuite8>(in, kAEGPRenderSuite, kAEGPRenderSuiteVersion8);
    auto* effect = Acquire<AEGP_PFInterfaceSuite1>(in, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    auto* worlds = Acquire<AEGP_WorldSuite3>(in, kAEGPWorldSuite, kAEGPWorldSuiteVersion3);
    int red = -1;
    AEGP_LayerH layer = nullptr;
    effect->GetEffectLayer(in->effect_ref, &layer);
    AEGP_LayerRenderOptionsH handle = nullptr;
    err = options->NewFromLayer(s_Counter.m_Id, layer, &handle);
    if (handle)
    {
        options->SetTime(handle, A_Time{time, in->time_scale});
        AEGP_FrameReceiptH receipt = nullptr;
        err = render->RenderAndCheckoutLayerFrame(handle, nullptr, nullptr, &receipt);
        if (receipt)
        {
            AEGP_WorldH world = nullptr;
            PF_EffectWorld frame{};
            if (render->GetReceiptWorld(receipt, &world) == PF_Err_NONE &&
                worlds->FillOutPFEffectWorld(world, &frame) == 0)
                red = static_cast<const unsigned char*>(frame.data)[1];
            render->CheckinFrame(receipt);
        }
        options->Dispose(handle);
    }
    for (auto suite : {std::make_pair(kAEGPLayerRenderOptionsSuite, kAEGPLayerRenderOptionsSuiteVersion2),
                       std::make_pair(kAEGPRenderSuite, kAEGPRenderSuiteVersion8),
                       std::make_pair(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1),
                       std::make_pair(kAEGPWorldSuite, kAEGPWorldSuiteVersion3)})
        in->basic_suite->ReleaseSuite(suite.first, suite.second);
    return red;
}

PF_Err CounterEntry(PF_Cmd cmd, PF_InData* in, PF_OutData*, PF_ParamDef*[], PF_LayerDef* output, void*)
{
    if (cmd == PF_Cmd_GLOBAL_SETUP)
    {
        auto* utility = Acquire<AEGP_UtilitySuite7>(in, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7);
        s_Counter.m_Id = 0;
        if (!s_Counter.m_Unregistered)
            utility->RegisterPlugin(nullptr, "Counter", &s_Counter.m_Id);
        in->basic_suite->ReleaseSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7);
        return PF_Err_NONE;
    }
    if (cmd != PF_Cmd_RENDER)
        return PF_Err_NONE;
    const A_long before = s_Counter.m_Runaway ? in->current_time : in->current_time - in->time_step;
    PF_Err err = PF_Err_NONE;
    const int previous = before >= 0 ? PreviousRed(in, before, err) : 0;
    static_cast<unsigned char*>(output->data)[1] = static_cast<unsigned char>(previous + 1);
    return err;
}

class LayerRender : public testing::Test
{
protected:
    void open()
    {
        m_Host.attach(CounterEntry, "/nonexistent/Counter.plugin/Contents/MacOS/Counter");
        m_Host.setInput(std::make_shared<World>(2, 2, 8, PixelOrder::ARGB));
        ASSERT_EQ(m_Host.open(), PF_Err_NONE);
    }
    int frame(A_long n, PF_Err& err)
    {
        m_Host.inData().current_time = n;
        Frame frame;
        err = m_Host.renderFrame(frame);
        return frame.m_Output.empty() ? -1 : frame.m_Output.row(0)[1];
    }
    void expectNothingOpen()
    {
        EXPECT_EQ(m_Host.openRenderOptions(), 0);
        EXPECT_EQ(m_Host.openLayerFrames(), 0);
        EXPECT_EQ(m_Host.suites().outstanding(), 0);
        EXPECT_EQ(m_Host.suites().badReleases(), 0);
    }

    void TearDown() override
    {
        s_Counter = Counter{};
    }

    Host m_Host{Host::App::AfterEffects};
};

TEST_F(LayerRender, RendersEarlierFramesThroughTheModuleAndKeepsThem)
{
    open();
    PF_Err err = -1;
    EXPECT_EQ(frame(4, err), 5);
    EXPECT_EQ(err, PF_Err_NONE);
    ASSERT_EQ(m_Host.layerRenders().size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m_Host.layerRenders()[i].m_Time.value, 3 - i);
        EXPECT_EQ(m_Host.layerRenders()[i].m_Nesting, i);
        EXPECT_FALSE(m_Host.layerRenders()[i].m_Cached);
    }
    EXPECT_EQ(m_Host.cachedLayerFrames(), 4u);
    expectNothingOpen();

    // Frame 3 is kept; a new instance starts without kept frames.
    m_Host.clearLayerRenders();
    EXPECT_EQ(frame(4, err), 5);
    ASSERT_EQ(m_Host.layerRenders().size(), 1u);
    EXPECT_TRUE(m_Host.layerRenders()[0].m_Cached);
    ASSERT_EQ(m_Host.sequenceSetup(), PF_Err_NONE);
    EXPECT_EQ(m_Host.cachedLayerFrames(), 0u);
    expectNothingOpen();
}

TEST_F(LayerRender, AModuleThatKeepsAskingIsRefusedOnceTheRendersNestTooDeep)
{
    s_Counter.m_Runaway = true;
    open();
    PF_Err err = PF_Err_NONE;
    frame(2, err);
    EXPECT_EQ(err, PF_Err_OUT_OF_MEMORY);
    ASSERT_EQ(m_Host.layerRenders().size(), 65u);
    EXPECT_EQ(m_Host.layerRenders().back().m_Nesting, 64);
    EXPECT_EQ(m_Host.cachedLayerFrames(), 0u);
    expectNothingOpen();
}

TEST_F(LayerRender, OnlyARegisteredModuleGetsRenderOptions)
{
    s_Counter.m_Unregistered = true;
    open();
    PF_Err err = PF_Err_NONE;
    EXPECT_EQ(frame(3, err), 0);
    EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(m_Host.layerRenders().empty());
    expectNothingOpen();
}

} // namespace
