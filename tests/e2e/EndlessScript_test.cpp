// An effect script that never returns, in setup() or in draw(), is stopped at the time bound: the
// host gets its answers, the module's locks are free again, and the next frame renders.

#include "EffectScenario.h"
#include "ScenarioBundle.h"

#include "host/Host.h"
#include "host/PngFile.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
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

// Every shape that ran past the bound before, through qx_host: the engine's built-ins that walk an
// object of 2^31 elements in C, a string search of quadratic cost, thrown values whose reading runs
// such a built-in or endless code, bytecode that a native runs while converting its arguments, and
// scripts that catch what the engine throws at the bound. Frame 0 runs the shape in draw(), which
// ends with the bound's error on standard error and exit 3; frame 1 renders.
TEST(EndlessScriptShapes, EachEndsAtTheBoundWithItsErrorAndTheNextFrameRenders)
{
    std::string const huge = "{length: 2147483647}";
    std::string const shapes[] = {
        "Array.prototype.indexOf.call(" + huge + ", 1);",
        "Array.prototype.lastIndexOf.call(" + huge + ", 1);",
        "Array.prototype.join.call(" + huge + ", \"\");",
        "Array.prototype.forEach.call(" + huge + ", Math.abs);",
        "\"a\".repeat(1 << 24).indexOf(\"a\".repeat(1 << 12) + \"b\");",
        "var big = []; big.length = 1 << 26; throw { toString: Array.prototype.join.bind(big, \"n\") };",
        "throw { toString: Array.prototype.indexOf.bind(" + huge + ", 1) };",
        "QX_getSurfaceDim({ valueOf: function () { for (;;); } });",
        "try { for (;;) new Uint8Array(1 << 20); } catch (e) {}",
        "try { for (;;); } catch (e) {}",
    };
    for (std::string const& shape : shapes)
    {
        SCOPED_TRACE(shape);
        e2e::ScenarioBundle bundle;
        bundle.setContent(FillEffect("var frames = 0;\n"
                                     "function setup() { fill = QX_initShader(\"fill\"); }\n"
                                     "function draw() {\n"
                                     "  if (frames++ == 0) { " +
                                     shape +
                                     " }\n"
                                     "  QX_renderShader(fill, QX_getSequenceRT(), false);\n"
                                     "}\n"));
        std::filesystem::path const folder = bundle.folder().parent_path();
        World input(16, 8, 8, PixelOrder::ARGB);
        input.fill(host::Rgba{0.1f, 0.2f, 0.3f, 1.0f});
        std::string error;
        ASSERT_TRUE(host::PngFile::Write((folder / "in.png").string(), input, error)) << error;
        auto const quoted = [](std::filesystem::path const& path) { return "'" + path.string() + "'"; };
        std::string const command = "env -u DISPLAY QX_SCRIPT_TIMEOUT=0.5 " + quoted(QX_HOST_PROGRAM) +
                                    " --frames 0-1 " + quoted(bundle.modulePath()) + " " + quoted(folder / "in.png") +
                                    " " + quoted(folder / "out.png") + " 2>" + quoted(folder / "err.txt");
        int const status = std::system(command.c_str());
        std::stringstream told;
        told << std::ifstream(folder / "err.txt").rdbuf();
        EXPECT_EQ(status, 3 << 8) << told.str();
        EXPECT_NE(told.str().find("error in draw(): RangeError: script time bound passed"), std::string::npos)
            << told.str();
        World next;
        ASSERT_TRUE(host::PngFile::Read((folder / "out-0001.png").string(), next, error)) << error;
        int painted = 0;
        for (int y = 0; y < next.height(); ++y)
            for (int x = 0; x < next.width(); ++x)
            {
                host::Rgba const p = next.pixel(x, y);
                painted += std::abs(p.r - 0.25f) < 0.01f && std::abs(p.g - 0.5f) < 0.01f &&
                           std::abs(p.b - 0.75f) < 0.01f && p.a == 1.0f;
            }
        EXPECT_EQ(painted, 16 * 8);
    }
}

// A finalizer that walks such an object when the heap goes: the host still exits.
TEST(EndlessScriptShapes, AFinalizerRunWhenTheHeapGoesEnds)
{
    e2e::ScenarioBundle bundle;
    bundle.setContent(FillEffect("function setup() { fill = QX_initShader(\"fill\");\n"
                                 "  Duktape.fin(fill = { id: fill }, function () {\n"
                                 "    Array.prototype.indexOf.call({length: 2147483647}, 1); }); }\n"
                                 "function draw() { QX_renderShader(fill.id, QX_getSequenceRT(), false); }\n"));
    std::filesystem::path const folder = bundle.folder().parent_path();
    World input(16, 8, 8, PixelOrder::ARGB);
    std::string error;
    ASSERT_TRUE(host::PngFile::Write((folder / "in.png").string(), input, error)) << error;
    std::string const command = "env -u DISPLAY QX_SCRIPT_TIMEOUT=0.5 '" + std::string(QX_HOST_PROGRAM) + "' '" +
                                bundle.modulePath() + "' '" + (folder / "in.png").string() + "' '" +
                                (folder / "out.png").string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "out.png"));
}

} // namespace
