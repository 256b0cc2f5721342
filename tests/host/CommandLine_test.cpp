// The command-line program against the fake module (its effect multiplies colour by "Gain"), and
// the PNG files it reads and writes.

#include "host/CommandLine.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host/PngFile.h"

namespace
{

using host::CommandLine;
using host::PixelOrder;
using host::PngFile;
using host::Rgba;
using host::World;

namespace fs = std::filesystem;

class CommandLineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = fs::temp_directory_path() / ("qx-host-cli-" + std::to_string(getpid()));
        fs::create_directories(m_Folder);
        World input(5, 3, 8, PixelOrder::ARGB);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                input.setPixel(x, y, Rgba{0.2f * x, 0.4f, 0.6f, 1});
        std::string error;
        ASSERT_TRUE(PngFile::Write(path("in.png"), input, error)) << error;
    }
    void TearDown() override
    {
        fs::remove_all(m_Folder);
    }

    std::string path(const std::string& name) const
    {
        return (m_Folder / name).string();
    }

    int run(std::vector<std::string> args)
    {
        m_Out.str("");
        m_Err.str("");
        return CommandLine::Run(args, m_Out, m_Err);
    }

    fs::path m_Folder;
    std::ostringstream m_Out;
    std::ostringstream m_Err;
};

TEST_F(CommandLineTest, RendersAFileThroughTheModuleInEitherHostAndDepth)
{
    struct Case
    {
        const char* host;
        const char* bits;
        int fileBits;
    } cases[] = {{"ae", "8", 8}, {"ae", "16", 16}, {"ppro", "32", 16}, {"ppro", "8", 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.host) + c.bits);
        ASSERT_EQ(run({"--host", c.host, "--bits", c.bits, "--param", "Gain=0.5", "--param", "1=1", QX_FAKE_MODULE,
                       path("in.png"), path("out.png")}),
                  0)
            << m_Err.str();
        World out;
        std::string error;
        ASSERT_TRUE(PngFile::Read(path("out.png"), out, error)) << error;
        EXPECT_EQ(out.bitsPerChannel(), c.fileBits == 8 ? 8 : 32);
        ASSERT_EQ(out.width(), 5);
        EXPECT_NEAR(out.pixel(4, 2).r, 0.4, 1.0 / 255);
        EXPECT_NEAR(out.pixel(4, 2).b, 0.3, 1.0 / 255);
        EXPECT_NEAR(out.pixel(4, 2).a, 1.0, 1.0 / 255);
    }
}

TEST_F(CommandLineTest, SizeTimeDownsampleAndAVerboseRecord)
{
    ASSERT_EQ(run({"-v", "--road", "classic", "--size", "8x6", "--downsample", "2", "--time", "0.4", "--param",
                   "Mode=2", QX_FAKE_MODULE, path("in.png"), path("out.png")}),
              0)
        << m_Err.str();
    const std::string said = m_Out.str();
    EXPECT_NE(said.find("commands: FRAME_SETUP RENDER FRAME_SETDOWN"), std::string::npos) << said;
    // Mode Two: a border of 4 around the 4x3 downsampled layer.
    EXPECT_NE(said.find("4x3 in, 12x11 out, layer origin 4,4"), std::string::npos) << said;
    EXPECT_NE(said.find("UPDATE_PARAMS_UI #2 \"Gain (fixed)\" disabled"), std::string::npos) << said;
}

TEST_F(CommandLineTest, ClearErrorsForBadArgumentsModulesAndFiles)
{
    struct Case
    {
        std::vector<std::string> args;
        int code;
        const char* said;
    } cases[] = {
        {{}, 2, "MODULE, INPUT.png and OUTPUT.png are needed"},
        {{"--bits", "12", "m", "i", "o"}, 2, "--bits takes 8, 16 or 32"},
        {{"--host", "nle", "m", "i", "o"}, 2, "--host takes ae or ppro"},
        {{"--size", "0x3", "m", "i", "o"}, 2, "--size takes"},
        {{"--downsample", "1,x", "m", "i", "o"}, 2, "--downsample takes"},
        {{"--param", "=4", "m", "i", "o"}, 2, "--param takes NAME=VALUES"},
        {{"--bogus", "m", "i", "o"}, 2, "unknown option --bogus"},
        {{"--frame"}, 2, "--frame needs a value"},
        {{QX_FAKE_MODULE, "/nonexistent.png", "o.png"}, 1, "cannot open /nonexistent.png"},
        {{"/nonexistent/Fake", "IN", "o.png"}, 1, "cannot load the module /nonexistent/Fake"},
        {{"--param", "Nope=1", QX_FAKE_MODULE, "IN", "o.png"}, 2, "no parameter \"Nope\""},
        {{"--param", "Gain=x", QX_FAKE_MODULE, "IN", "o.png"}, 2, "not a list of numbers"},
        {{"--param", "Gain=1,2", QX_FAKE_MODULE, "IN", "o.png"}, 2, "\"Gain\" takes 1 number, not 2"},
        {{"--param", "Gain=1e39", QX_FAKE_MODULE, "IN", "o.png"}, 2, "\"Gain\" takes numbers from 0 to 4, not 1e+39"},
        {{"--param", "Mode=3", QX_FAKE_MODULE, "IN", "o.png"}, 2, "\"Mode\" takes numbers from 1 to 2, not 3"},
        {{"--param", "Matte=1", QX_FAKE_MODULE, "IN", "o.png"}, 2, "\"Matte\" has no value to set"},
        {{QX_FAKE_MODULE, "IN", "/nonexistent/o.png"}, 1, "cannot write /nonexistent/o.png"},
    };
    for (Case& c : cases)
    {
        for (std::string& arg : c.args)
            if (arg == "IN")
                arg = path("in.png");
        EXPECT_EQ(run(c.args), c.code) << c.said;
        EXPECT_NE(m_Err.str().find(c.said), std::string::npos) << m_Err.str();
    }
    // Not a PNG file.
    std::ofstream(path("text.png")) << "hello";
    EXPECT_EQ(run({QX_FAKE_MODULE, path("text.png"), path("o.png")}), 1);
    EXPECT_NE(m_Err.str().find("is not a PNG file"), std::string::npos) << m_Err.str();

    EXPECT_EQ(run({"--list", QX_FAKE_MODULE}), 0) << m_Err.str();
    EXPECT_NE(m_Out.str().find("Gain"), std::string::npos) << m_Out.str();
}

TEST_F(CommandLineTest, SmallestPngWritesTheSamePixelsInNoLargerAFile)
{
    ASSERT_EQ(run({"--size", "320x240", QX_FAKE_MODULE, path("in.png"), path("fast.png")}), 0) << m_Err.str();
    ASSERT_EQ(run({"--smallest-png", "--size", "320x240", QX_FAKE_MODULE, path("in.png"), path("small.png")}), 0)
        << m_Err.str();
    World fast, small;
    std::string error;
    ASSERT_TRUE(PngFile::Read(path("fast.png"), fast, error)) << error;
    ASSERT_TRUE(PngFile::Read(path("small.png"), small, error)) << error;
    for (int y = 0; y < fast.height(); ++y)
        EXPECT_EQ(0, std::memcmp(fast.row(y), small.row(y), fast.packedRowBytes())) << "row " << y;
    // On an image of some size (not a few pixels, where headers dominate) the tight file is smaller.
    EXPECT_LT(fs::file_size(path("small.png")), fs::file_size(path("fast.png")));
}

TEST(PngFile, RoundTripsStraightAlphaThroughPremultipliedWorlds)
{
    const fs::path file = fs::temp_directory_path() / ("qx-host-png-" + std::to_string(getpid()) + ".png");
    for (int bits : {8, 16, 32})
    {
        World world(3, 2, bits, bits == 16 ? PixelOrder::BGRA : PixelOrder::ARGB, 5);
        // Premultiplied: half-transparent red.
        world.setPixel(1, 1, Rgba{0.5f, 0, 0, 0.5f});
        world.setPixel(2, 0, Rgba{0.2f, 0.4f, 0.6f, 1});
        std::string error;
        ASSERT_TRUE(PngFile::Write(file.string(), world, error)) << error;
        World back;
        ASSERT_TRUE(PngFile::Read(file.string(), back, error)) << error;
        EXPECT_EQ(back.bitsPerChannel(), bits == 8 ? 8 : 32);
        for (auto [x, y] : {std::pair<int, int>{1, 1}, {2, 0}, {0, 0}})
        {
            const Rgba a = world.pixel(x, y), b = back.pixel(x, y);
            const double tolerance = bits == 8 ? 1.0 / 255 : 1.0 / 32768;
            EXPECT_NEAR(a.r, b.r, tolerance);
            EXPECT_NEAR(a.g, b.g, tolerance);
            EXPECT_NEAR(a.b, b.b, tolerance);
            EXPECT_NEAR(a.a, b.a, tolerance);
        }
    }
    fs::remove(file);
}

} // namespace
