// The command-line host, run with no X display, renders an effect whose shader does not compile:
// the frame it writes shows the error text, and the process ends normally.

#include "EffectScenario.h"
#include "ScenarioBundle.h"

#include "host/PngFile.h"
#include "host/World.h"
#include "tests/plugin/BrokenShaderScript.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

using host::PixelOrder;
using host::PngFile;
using host::Rgba;
using host::World;

std::string Quoted(std::filesystem::path const& path)
{
    return "'" + path.string() + "'";
}

TEST(HeadlessErrorText, TheWrittenFrameShowsWhyTheShaderFailed)
{
    e2e::ScenarioBundle bundle;
    bundle.setContent({{"config.xml", e2e::Config()}, {"fx.js", plugintest::kBrokenShaderScript}});
    int const width = 160, height = 64;
    std::filesystem::path const folder = bundle.folder().parent_path();
    World input(width, height, 8, PixelOrder::ARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            input.setPixel(x, y, Rgba{0.2f, 0.4f, 0.6f, 1.0f});
    std::string error;
    ASSERT_TRUE(PngFile::Write((folder / "in.png").string(), input, error)) << error;

    std::string const command = "env -u DISPLAY " + Quoted(QX_HOST_PROGRAM) + " " + Quoted(bundle.modulePath()) + " " +
                                Quoted(folder / "in.png") + " " + Quoted(folder / "out.png") + " 2>" +
                                Quoted(folder / "err.txt");
    int const status = std::system(command.c_str());
    std::ifstream errIn(folder / "err.txt");
    std::stringstream said;
    said << errIn.rdbuf();
    // The frame is written, and the run ends with the status of an effect that met an error, having
    // said on standard error where the shader failed.
    ASSERT_TRUE(WIFEXITED(status)) << said.str();
    EXPECT_EQ(WEXITSTATUS(status), 3) << said.str();
    EXPECT_EQ(said.str().rfind("broken.frag:1: error: ", 0), 0u) << said.str();

    World out;
    ASSERT_TRUE(PngFile::Read((folder / "out.png").string(), out, error)) << error;
    ASSERT_EQ(out.width(), width);
    ASSERT_EQ(out.height(), height);
    // 64 / 16 = 4 rows of text; the first one's capitals reach 4 + 16 * 3 + 7 up from the bottom,
    // which is row 5 from the top, and every row starts at column 5.
    int const top = height - (4 + 16 * 3 + 7);
    int white = 0, firstRow = height, firstColumn = width;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            Rgba const p = out.pixel(x, y);
            if (p.r == 1.0f && p.g == 1.0f && p.b == 1.0f && p.a == 1.0f)
            {
                ++white;
                firstRow = std::min(firstRow, y);
                firstColumn = std::min(firstColumn, x);
            }
            else
            {
                ASSERT_EQ(p.a, 0.0f) << "neither text nor cleared at " << x << "," << y;
            }
        }
    EXPECT_GT(white, 50);
    EXPECT_EQ(firstRow, top);
    EXPECT_EQ(firstColumn, 5);
}

} // namespace
