// A script that tries to make the frame's own render target smaller than the frame (by copying a
// 1 x 1 surface into it, or by releasing it and letting a 1 x 1 target take its id) gets nowhere:
// the frame it drew reaches the host whole, at every depth, and the next frame renders as well.

#include "EffectScenario.h"
#include "ScenarioBundle.h"

#include "host/Host.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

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
            e2e::ScenarioBundle bundle;
            bundle.setContent(WhiteEffect(road.draw));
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
    }
}

} // namespace
