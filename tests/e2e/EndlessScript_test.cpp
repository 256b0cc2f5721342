// An effect script that never returns, in setup() or in draw(), is stopped at the time bound: the
// host gets its answers, the module's locks are free again, and the next frame renders.

#include "EffectScenario.h"
#include "ScenarioBundle.h"

#include "host/Host.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::World;

// Paints what it renders with one colour; the script text around that is the case's.
e2e::Files FillEffect(std::string const& script)
{
    return {{"config.xml", e2e::Config()},
            {"fx.js", "var fill;\n" + script},
            {"fill.frag", "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n"}};
}

int PaintedPixels(World const& world)
{
    int painted = 0;
    for (int y = 0; y < world.height(); ++y)
        for (int x = 0; x < world.width(); ++x)
            painted += e2e::ShaderColour(world, x, y) == std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f};
    return painted;
}

class EndlessScript : public testing::Test
{
protected:
    // The bound is read when the module loads the script, at global set-up.
    static void SetUpTestSuite()
    {
        setenv("QX_SCRIPT_TIMEOUT", "1", 1);
    }
    static void TearDownTestSuite()
    {
        unsetenv("QX_SCRIPT_TIMEOUT");
    }

    void open(std::string const& script)
    {
        m_Bundle.setContent(FillEffect(script));
        ASSERT_TRUE(m_Host.load(m_Bundle.modulePath())) << m_Host.loadError();
        ASSERT_EQ(m_Host.open(), PF_Err_NONE);
        m_Host.renderSettings().m_Bits = 32;
        auto input = std::make_shared<World>(16, 8, 32, PixelOrder::ARGB);
        input->fill(host::Rgba{0.1f, 0.2f, 0.3f, 1.0f});
        m_Host.setInput(input);
    }

    e2e::ScenarioBundle m_Bundle;
    Host m_Host;
};

TEST_F(EndlessScript, InSetupTheEffectStillLoadsAndRenders)
{
    open("function setup() { fill = QX_initShader(\"fill\"); for (;;) {} }\n"
         "function draw() { QX_renderShader(fill, QX_getSequenceRT(), false); }\n");
    Frame frame;
    ASSERT_EQ(e2e::RenderFromAnotherThread(m_Host, frame), PF_Err_NONE);
    EXPECT_EQ(PaintedPixels(frame.m_Output), 16 * 8);
    EXPECT_EQ(m_Host.close(), PF_Err_NONE);
    EXPECT_EQ(m_Host.escapedExceptions(), 0);
}

TEST_F(EndlessScript, InDrawCostsOneFrame)
{
    open("var frames = 0;\n"
         "function setup() { fill = QX_initShader(\"fill\"); }\n"
         "function draw() { if (++frames == 1) for (;;) {} QX_renderShader(fill, QX_getSequenceRT(), false); }\n");
    Frame stuck;
    ASSERT_EQ(m_Host.renderFrame(stuck), PF_Err_NONE);
    EXPECT_EQ(PaintedPixels(stuck.m_Output), 0);
    // From another thread: only possible when the stopped frame left no lock behind.
    Frame next;
    ASSERT_EQ(e2e::RenderFromAnotherThread(m_Host, next), PF_Err_NONE);
    EXPECT_EQ(PaintedPixels(next.m_Output), 16 * 8);
    EXPECT_EQ(m_Host.close(), PF_Err_NONE);
    EXPECT_EQ(m_Host.escapedExceptions(), 0);
}

} // namespace
