// Fed-back frames with the entry point linked into this program, so that the host stand-in and the
// plug-in share one GL platform: while the host renders the effect's earlier frames it may leave a
// context of its own current (or none), and the frame that asked still uploads and draws in the
// plug-in's context, gives the caller its context back and leaves no level of the frame lock held.

#include "CallerContext.h"
#include "TestBundle.h"

#include "host/Host.h"
#include "platform/mac/CGL.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::Rgba;
using host::World;

// Red counts the frames of the chain: frame n holds (n + 1) steps.
plugintest::TestBundle& Bundle()
{
    static plugintest::TestBundle s_Bundle(
        {{"config.xml", "<MAJOR_VERSION>1</MAJOR_VERSION><MINOR_VERSION>8</MINOR_VERSION><AGEP_ID>Context</AGEP_ID>"
                        "<FLAGS>33554432</FLAGS><FLAGS2>5120</FLAGS2><FEEDBACK>1</FEEDBACK>"},
         {"fx.js", "var chain;\n"
                   "function setup() { chain = QX_initShader(\"chain\"); }\n"
                   "function draw() {\n"
                   "  QX_setShaderParamVal(chain, \"sPrevious\", QX_getSequenceTexture(1));\n"
                   "  QX_renderShader(chain, QX_getSequenceRT(), false);\n"
                   "}\n"},
         {"chain.frag", "uniform sampler2D sPrevious;\n"
                        "void main() {\n"
                        "  vec4 before = texture2D(sPrevious, gl_TexCoord[0].xy);\n"
                        "  gl_FragColor = vec4(before.r + 0.125, 0.0, 0.0, 1.0);\n"
                        "}\n"}});
    return s_Bundle;
}

float RedOf(World const& world)
{
    float memory[4];
    std::memcpy(memory, world.row(1) + 16, sizeof memory);
    // Alpha, red, green, blue in memory.
    return memory[1];
}

TEST(FeedbackContext, FramesRenderInThePluginsContextWhateverTheHostLeftCurrent)
{
    Host host(Host::App::AfterEffects);
    host.attach(EntryPointFunc, Bundle().modulePath());
    host.renderSettings().m_Bits = 32;
    host.renderSettings().m_HonourModuleDepths = false;
    CallerContext caller;
    CallerContext hosts;
    ASSERT_NE(caller.get(), nullptr);
    ASSERT_NE(hosts.get(), nullptr);
    ASSERT_EQ(CGLSetCurrentContext(caller.get()), kCGLNoError);
    ASSERT_EQ(host.open(), PF_Err_NONE);
    auto input = std::make_shared<World>(4, 4, 32, PixelOrder::ARGB);
    input->fill(Rgba{0.0f, 0.0f, 0.0f, 1.0f});
    host.setInput(input);

    for (CGLContextObj left : {CGLContextObj(nullptr), hosts.get()})
    {
        SCOPED_TRACE(left ? "the host's own context" : "no context");
        host.setLayerRenderHook([left] { CGLSetCurrentContext(left); });
        host.clearLayerCache();
        host.inData().current_time = 3;
        Frame frame;
        ASSERT_EQ(host.renderFrame(frame), PF_Err_NONE);
        ASSERT_EQ(host.layerRenders().size(), 3u);
        EXPECT_FLOAT_EQ(RedOf(frame.m_Output), 4 * 0.125f);
        EXPECT_EQ(CGLGetCurrentContext(), caller.get());

        // Another thread gets the entry mutex and the frame lock: no level was left behind.
        host.setLayerRenderHook(nullptr);
        host.clearLayerRenders();
        auto done = std::make_shared<std::atomic<bool>>(false);
        Frame next;
        PF_Err err = -1;
        std::thread worker(
            [&host, &next, &err, done]
            {
                host.inData().current_time = 4;
                err = host.renderFrame(next);
                *done = true;
            });
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!*done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!*done)
        {
            std::fprintf(stderr, "a frame lock level was left behind\n");
            std::_Exit(EXIT_FAILURE);
        }
        worker.join();
        EXPECT_EQ(err, PF_Err_NONE);
        EXPECT_FLOAT_EQ(RedOf(next.m_Output), 5 * 0.125f);
        host.clearLayerRenders();
    }
    EXPECT_EQ(host.suites().outstanding(), 0);
    EXPECT_EQ(host.escapedExceptions(), 0);
}

} // namespace
