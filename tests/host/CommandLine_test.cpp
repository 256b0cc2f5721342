// The command-line program against the fake module (its effect multiplies colour by "Gain"), and
// the PNG files it reads and writes.

#include "host/CommandLine.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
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
        // An assertion failing in SetUp stops the test before its body runs, so no test works
        // against a missing input.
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

    // Both captured streams are cleared first, so each check sees only what this run printed.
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
        // The fake module multiplies colour by Gain, so 0.5 halves the input.
        ASSERT_EQ(run({"--host", c.host, "--bits", c.bits, "--param", "Gain=0.5", "--param", "1=1", QX_FAKE_MODULE,
                       path("in.png"), path("out.png")}),
                  0)
            << m_Err.str();
        World out;
        std::string error;
        ASSERT_TRUE(PngFile::Read(path("out.png"), out, error)) << error;
        // Reading a PNG gives an 8-bit world for an 8-bit file and a 32-bit float world for a
        // 16-bit one. Among these cases, ppro at --bits 32 is expected to write a 16-bit file.
        EXPECT_EQ(out.bitsPerChannel(), c.fileBits == 8 ? 8 : 32);
        ASSERT_EQ(out.width(), 5);
        // Column 4 has red 0.2 * 4 = 0.8, which halves to 0.4, and blue 0.6, which halves to 0.3.
        // Alpha stays 1, with one 8-bit level of slack allowed.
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
    // With Mode 2, the module reports parameter #2 renamed and disabled through a UI update, which
    // the verbose record lists.
    EXPECT_NE(said.find("UPDATE_PARAMS_UI #2 \"Gain (fixed)\" disabled"), std::string::npos) << said;
}

// Each case pairs arguments with an exit code and a fragment of the error text. Code 2 means
// malformed usage or a value the module refuses. Code 1 means a file or module that cannot be
// opened, loaded or written.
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
        {{"--param", "Matte=1", QX_FAKE_MODULE, "IN", "o.png"},
         2,
         "\"Matte\" has no value to set; give it an image with --layer Matte=IMAGE.png"},
        {{"--layer", "Gain=IN", QX_FAKE_MODULE, "IN", "o.png"}, 2, "\"Gain\" is a float slider, not a layer"},
        {{"--layer", "Nope=IN", QX_FAKE_MODULE, "IN", "o.png"}, 2, "no parameter \"Nope\""},
        {{"--layer", "Matte=/nonexistent.png", QX_FAKE_MODULE, "IN", "o.png"}, 1, "cannot open /nonexistent.png"},
        {{"--layer", "Matte=", "m", "i", "o.png"}, 2, "--layer takes NAME=IMAGE.png"},
        {{"--frames", "5-2", "m", "i", "o.png"}, 2, "--frames takes FIRST-LAST"},
        {{"--fps", "29.9.7", "m", "i", "o.png"}, 2, "--fps takes frames per second"},
        {{"--fps", "0", "m", "i", "o.png"}, 2, "--fps takes frames per second"},
        {{QX_FAKE_MODULE, "IN", "o.jpg"}, 2, "OUTPUT must be a .png file (qx_host writes PNG only), not \"o.jpg\""},
        {{QX_FAKE_MODULE, "IN", "o"}, 2, "OUTPUT must be a .png file"},
        {{QX_FAKE_MODULE, "IN", "/nonexistent/o.png"}, 1, "cannot write /nonexistent/o.png"},
    };
    for (Case& c : cases)
    {
        // IN stands for the fixture's input file. The bare names m, i and o appear only in cases
        // that fail on their options, so those names are never opened.
        for (std::string& arg : c.args)
            if (arg == "IN")
                arg = path("in.png");
        EXPECT_EQ(run(c.args), c.code) << c.said;
        EXPECT_NE(m_Err.str().find(c.said), std::string::npos) << m_Err.str();
    }
    // Not a PNG file.
    std::ofstream(path("text.png")) << "hello";
    // A file with a .png name but text contents passes argument checks and is refused only when
    // read, hence code 1.
    EXPECT_EQ(run({QX_FAKE_MODULE, path("text.png"), path("o.png")}), 1);
    EXPECT_NE(m_Err.str().find("is not a PNG file"), std::string::npos) << m_Err.str();

    // --list takes just the module and prints its parameters to standard output.
    EXPECT_EQ(run({"--list", QX_FAKE_MODULE}), 0) << m_Err.str();
    EXPECT_NE(m_Out.str().find("Gain"), std::string::npos) << m_Out.str();
}

TEST_F(CommandLineTest, ContradictingOptionsAreRefusedWithOneLine)
{
    const std::vector<std::string> cases[] = {
        {"--frame", "3", "--time", "1"}, {"--time", "1", "--frame", "3"}, {"--frames", "0-4", "--frame", "3"},
        {"--bits", "8", "--bits", "16"}, {"--fps", "25", "--fps", "30"},
    };
    // Each expected message is the start of the one line that must reach stderr for the matching
    // case.
    const char* said[] = {"--frame and --time both give the time to render; give one of them",
                          "--time and --frame both give the time to render",
                          "--frames and --frame both give the time to render",
                          "--bits is given twice, as \"8\" and as \"16\"; give it once", "--fps is given twice"};
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        std::vector<std::string> args = cases[i];
        args.insert(args.end(), {QX_FAKE_MODULE, path("in.png"), path("o.png")});
        EXPECT_EQ(run(args), 2) << said[i];
        const std::string text = m_Err.str();
        // rfind with position 0 only matches at the start, so this checks that the text begins
        // with the program prefix and the message.
        EXPECT_EQ(text.rfind(std::string("qx_host: ") + said[i], 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        // A refused run must not leave an output file behind.
        EXPECT_FALSE(fs::exists(path("o.png")));
    }
    // The same value twice says the same thing once.
    EXPECT_EQ(run({"--bits", "8", "--bits", "8", QX_FAKE_MODULE, path("in.png"), path("o.png")}), 0) << m_Err.str();
}

// A rate is held as a time scale and a frame duration whose quotient is the rate. For example,
// 29.97 becomes 2997 / 100, 23.976 becomes 2997 / 125, and 0.5 becomes 1 / 2. Times must fit the
// host's 32-bit time value, whose largest value is 2147483647.
TEST_F(CommandLineTest, FrameRatesAndTimesTheHostsTimeValuesCanHold)
{
    struct Case
    {
        std::vector<std::string> args;
        bool accepted;
        A_u_long scale;
        A_u_long duration;
    } const cases[] = {
        {{"--fps", "25"}, true, 25, 1},
        {{"--fps", "29.97"}, true, 2997, 100},
        {{"--fps", "23.976"}, true, 2997, 125},
        {{"--fps", "50.0"}, true, 50, 1},
        {{"--fps", "0.5"}, true, 1, 2},
        // Times up to the last the host's 32-bit time value holds, and one past it.
        {{"--time", "21474", "--fps", "100000"}, true, 100000, 1},
        {{"--time", "30000", "--fps", "100000"}, false, 0, 0},
        {{"--time", "86400", "--fps", "24856"}, false, 0, 0},
        {{"--frame", "2147483647"}, true, 25, 1},
        {{"--frame", "21474836", "--fps", "29.97"}, true, 2997, 100},
        {{"--frame", "21474837", "--fps", "29.97"}, false, 0, 0},
        {{"--frames", "0-21474837", "--fps", "29.97"}, false, 0, 0},
        {{"--fps", "-25"}, false, 0, 0},
        {{"--fps", "1e3"}, false, 0, 0},
        {{"--fps", "100000.5"}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"m", "i", "o.png"});
        CommandLine::Options options;
        std::string error;
        // args[1] is the value given to the first option, which names the case in any failure.
        SCOPED_TRACE(args[1]);
        ASSERT_EQ(CommandLine::Parse(args, options, error), c.accepted) << error;
        if (!c.accepted)
            continue;
        EXPECT_EQ(options.m_Fps, c.scale);
        EXPECT_EQ(options.m_FrameDuration, c.duration);
    }
    CommandLine::Options options;
    std::string error;
    EXPECT_FALSE(CommandLine::Parse({"--time", "30000", "--fps", "100000", "m", "i", "o.png"}, options, error));
    // The message gives the last whole second the limit allows: 2147483647 / 100000 rounds down to
    // 21474.
    EXPECT_EQ(error,
              "--time 30000 at 100000 frames per second is later than the host's time can reach (21474 seconds)");
    EXPECT_FALSE(CommandLine::Parse({"--frame", "21474837", "--fps", "29.97", "m", "i", "o.png"}, options, error));
    EXPECT_EQ(error,
              "frame 21474837 at 29.97 frames per second is later than the host's time can reach (frame 21474836)");
}

TEST_F(CommandLineTest, FramesRunWritesEachFrameUnderItsNumberAndReportsProgress)
{
    // The number goes before the extension, padded to at least four digits and longer when needed.
    // Only the file name's dot counts, not the one in "a.b", and the extension keeps its case.
    EXPECT_EQ(CommandLine::NumberedOutput("out.png", 7), "out-0007.png");
    EXPECT_EQ(CommandLine::NumberedOutput("a.b/out.PNG", 12345), "a.b/out-12345.PNG");

    m_Out.str("");
    m_Err.str("");
    // Run is called directly with a final 0.0 rather than through run(). With that argument,
    // progress lines appear on stderr. Through run(), a two-frame run reports nothing.
    ASSERT_EQ(CommandLine::Run({"--frames", "8-10", "--fps", "12.5", QX_FAKE_MODULE, path("in.png"), path("out.png")},
                               m_Out, m_Err, 0.0),
              0)
        << m_Err.str();
    for (const char* name : {"out-0008.png", "out-0009.png", "out-0010.png"})
        EXPECT_TRUE(fs::exists(path(name))) << name;
    // A --frames run writes only numbered files, never the plain output name, and nothing past the
    // last frame.
    EXPECT_FALSE(fs::exists(path("out.png")));
    EXPECT_FALSE(fs::exists(path("out-0011.png")));
    const std::string said = m_Err.str();
    EXPECT_NE(said.find("qx_host: frame 8 written (1 of 3, "), std::string::npos) << said;
    EXPECT_NE(said.find("qx_host: frame 10 written (3 of 3, "), std::string::npos) << said;
    // A short run reports nothing.
    ASSERT_EQ(run({"--frames", "0-1", QX_FAKE_MODULE, path("in.png"), path("out.png")}), 0) << m_Err.str();
    EXPECT_EQ(m_Err.str().find("written"), std::string::npos) << m_Err.str();
}

// The last frame number a frame can have ends the run, and a run from frame 0 to it counts all its
// frames. A folder in the way of a frame's file stops the run there, so no run renders 2^31 frames.
TEST_F(CommandLineTest, RunsUpToTheLastFrameNumberEndAndCountRight)
{
    // After frame 2147483647 a wrapping counter would go on at -2147483648.
    fs::create_directories(path("last--2147483648.png"));
    // A wrapped counter would hit the directory and fail the run. Exit 0 together with "2 of 2"
    // shows the run ended at 2147483647.
    ASSERT_EQ(CommandLine::Run(
                  {"--frames", "2147483646-2147483647", "--fps", "1", QX_FAKE_MODULE, path("in.png"), path("last.png")},
                  m_Out, m_Err, 0.0),
              0)
        << m_Err.str();
    EXPECT_TRUE(fs::exists(path("last-2147483647.png")));
    EXPECT_NE(m_Err.str().find("qx_host: frame 2147483647 written (2 of 2, "), std::string::npos) << m_Err.str();

    // A directory named like frame 1's file makes that write fail. The run then exits 1 after
    // frame 0, whose progress line must already count all 2^31 = 2147483648 frames.
    fs::create_directories(path("all-0001.png"));
    EXPECT_EQ(
        CommandLine::Run({"--frames", "0-2147483647", "--fps", "1", QX_FAKE_MODULE, path("in.png"), path("all.png")},
                         m_Out, m_Err, 0.0),
        1);
    EXPECT_NE(m_Err.str().find("qx_host: frame 0 written (1 of 2147483648, "), std::string::npos) << m_Err.str();
    // Stopping at the first failed frame means nothing later is attempted.
    EXPECT_FALSE(fs::exists(path("all-0002.png")));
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
    // Both files must decode to identical packed rows; only the file size may differ.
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
        // The 16-bit case uses BGRA, so the other pixel order also goes through the file.
        World world(3, 2, bits, bits == 16 ? PixelOrder::BGRA : PixelOrder::ARGB, 5);
        // Premultiplied: half-transparent red.
        world.setPixel(1, 1, Rgba{0.5f, 0, 0, 0.5f});
        world.setPixel(2, 0, Rgba{0.2f, 0.4f, 0.6f, 1});
        std::string error;
        ASSERT_TRUE(PngFile::Write(file.string(), world, error)) << error;
        World back;
        ASSERT_TRUE(PngFile::Read(file.string(), back, error)) << error;
        EXPECT_EQ(back.bitsPerChannel(), bits == 8 ? 8 : 32);
        // Pixel 0,0 is never set, so the check also covers a pixel left at its initial value.
        for (auto [x, y] : {std::pair<int, int>{1, 1}, {2, 0}, {0, 0}})
        {
            const Rgba a = world.pixel(x, y), b = back.pixel(x, y);
            // For an 8-bit file the slack is one level out of 255; for the 16-bit and float cases
            // it is 1/32768.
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
