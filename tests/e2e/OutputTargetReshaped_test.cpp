// A script that tries to reshape the objects the frame is rendered with gets nowhere: the frame's
// own render target keeps the frame's size and depth (a 1 x 1 surface or one of another depth
// copied into it, the target released and a 1 x 1 target taking its id), and the frame's input
// texture stays what the host uploaded (released, and a 1 x 1 texture made after it). The frame
// reaches the host whole, at every depth, and the next frame renders as well.

#include "EffectScenario.h"
#include "ScenarioBundle.h"

#include "host/Host.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::World;

// White, in every channel at every depth; the input is not.
e2e::Files WhiteEffect(std::string const& draw)
{
    return {{"config.xml", e2e::Config()},
            {"fx.js", "var white;\n"
                      "function setup() { white = QX_initShader(\"white\"); }\n"
                      "function draw() {\n"
                      "  var output = QX_getSequenceRT();\n"
                      "  QX_renderShader(white, output, false);\n" +
                          draw + "}\n"},
            {"white.frag", "void main() { gl_FragColor = vec4(1.0); }\n"}};
}

int WhitePixels(World const& world)
{
    int white = 0;
    for (int y = 0; y < world.height(); ++y)
        for (int x = 0; x < world.width(); ++x)
        {
            host::Rgba const p = world.pixel(x, y);
            white += p.r == 1.0f && p.g == 1.0f && p.b == 1.0f && p.a == 1.0f;
        }
    return white;
}

// Two frames of 96 x 64 at this depth through the white effect with draw added: both all white.
void ExpectWhiteFrames(std::string const& draw, int bits)
{
    e2e::ScenarioBundle bundle;
    bundle.setContent(WhiteEffect(draw));
    Host host;
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
    ASSERT_EQ(host.open(), PF_Err_NONE);
    host.renderSettings().m_Bits = bits;
    auto input = std::make_shared<World>(96, 64, bits, PixelOrder::ARGB);
    input->fill(host::Rgba{0.1f, 0.2f, 0.3f, 1.0f});
    host.setInput(input);
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame rendered;
        ASSERT_EQ(host.renderFrame(rendered), PF_Err_NONE);
        EXPECT_EQ(WhitePixels(rendered.m_Output), 96 * 64) << "frame " << frame;
    }
    EXPECT_EQ(host.close(), PF_Err_NONE);
    EXPECT_EQ(host.escapedExceptions(), 0);
}

TEST(OutputTargetReshaped, TheFrameStillReachesTheHostWhole)
{
    struct Road
    {
        char const* name;
        char const* draw;
    } const roads[] = {
        {"a 1x1 surface copied into the output", "  var s = QX_textureToSurface(QX_initRenderTarget(1, 1, 8));\n"
                                                 "  QX_surfaceCopyTo(s, output, false);\n"},
        {"the output released and its id taken by a 1x1 target", "  QX_release(output);\n"
                                                                 "  QX_initRenderTarget(1, 1, 8);\n"},
    };
    for (Road const& road : roads)
    {
        for (int bits : {8, 16, 32})
        {
            SCOPED_TRACE(std::string(road.name) + " at " + std::to_string(bits) + " bits");
            ExpectWhiteFrames(road.draw, bits);
        }
    }
}

// A surface of the frame's size but of another depth is not copied into the frame's target: the
// frame is read back at its own depth, which a target of another depth does not have.
TEST(OutputTargetReshaped, ASurfaceOfAnotherDepthLeavesTheFrameAsDrawn)
{
    for (int bits : {8, 16, 32})
    {
        for (int surfaceBits : {8, 16, 32})
        {
            if (surfaceBits == bits)
                continue;
            SCOPED_TRACE("a " + std::to_string(surfaceBits) + "-bit surface into a " + std::to_string(bits) +
                         "-bit frame");
            ExpectWhiteFrames("  var s = QX_textureToSurface(QX_initRenderTarget(96, 64, " +
                                  std::to_string(surfaceBits) +
                                  "));\n"
                                  "  QX_surfaceCopyTo(s, output, false);\n",
                              bits);
        }
    }
}

// The frame's input texture outlives QX_release: the script still draws the host's pixels from it,
// also when a texture made after the release could have taken its id.
TEST(OutputTargetReshaped, TheInputTextureOutlivesRelease)
{
    struct Road
    {
        char const* name;
        char const* release;
    } const roads[] = {
        {"released", "  QX_release(QX_getSequenceTexture(0));\n"},
        {"released and a 1x1 texture made after it", "  QX_release(QX_getSequenceTexture(0));\n"
                                                     "  QX_surfaceToTexture(QX_initSurface(1, 1, 8));\n"},
    };
    for (Road const& road : roads)
    {
        for (int bits : {8, 16, 32})
        {
            SCOPED_TRACE(std::string(road.name) + " at " + std::to_string(bits) + " bits");
            e2e::Files files = e2e::PassThroughEffect();
            files["fx.js"] = std::string("var copy;\n"
                                         "function setup() { copy = QX_initShader(\"copy\"); }\n"
                                         "function draw() {\n") +
                             road.release +
                             "  QX_setShaderParamVal(copy, \"sInput0\", QX_getSequenceTexture(0));\n"
                             "  QX_renderShader(copy, QX_getSequenceRT(), false);\n"
                             "}\n";
            e2e::ScenarioBundle bundle;
            bundle.setContent(files);
            Host host;
            ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
            ASSERT_EQ(host.open(), PF_Err_NONE);
            host.renderSettings().m_Bits = bits;
            auto input = std::make_shared<World>(96, 64, bits, PixelOrder::ARGB);
            input->fill(host::Rgba{0.25f, 0.5f, 0.75f, 1.0f});
            host.setInput(input);
            for (int frame = 0; frame < 2; ++frame)
            {
                Frame rendered;
                ASSERT_EQ(host.renderFrame(rendered), PF_Err_NONE);
                ASSERT_EQ(rendered.m_Output.width(), 96);
                ASSERT_EQ(rendered.m_Output.height(), 64);
                int same = 0;
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 96; ++x)
                    {
                        host::Rgba const p = rendered.m_Output.pixel(x, y);
                        host::Rgba const q = input->pixel(x, y);
                        same += std::abs(p.r - q.r) < 0.01f && std::abs(p.g - q.g) < 0.01f &&
                                std::abs(p.b - q.b) < 0.01f && std::abs(p.a - q.a) < 0.01f;
                    }
                EXPECT_EQ(same, 96 * 64) << "frame " << frame;
            }
            EXPECT_EQ(host.effectErrors(), 0);
            EXPECT_EQ(host.close(), PF_Err_NONE);
            EXPECT_EQ(host.escapedExceptions(), 0);
        }
    }
}

} // namespace
