// qx_host on the built bundle: the effect's own parameters refused by one count and range rule,
// points handed over at a downsample, a bundle without usable content named on standard error,
// layer parameters given images, frame sequences of a fed-back effect in one run, and decimal
// frame rates.

#include "EffectScenario.h"
#include "ScenarioBundle.h"
#include "SamePixels.h"

#include "host/CommandLine.h"
#include "host/PngFile.h"
#include "tools/BlobPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using host::CommandLine;
using host::PixelOrder;
using host::PngFile;
using host::Rgba;
using host::World;

namespace fs = std::filesystem;

class QxHost : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(PngFile::Write(input(), World(4, 4, 8, PixelOrder::ARGB), error)) << error;
    }

    std::string input() const
    {
        return (m_Bundle.folder().parent_path() / "in.png").string();
    }
    std::string output() const
    {
        return (m_Bundle.folder().parent_path() / "out.png").string();
    }

    int run(std::vector<std::string> const& options)
    {
        std::vector<std::string> args = options;
        args.insert(args.end(), {m_Bundle.modulePath(), input(), output()});
        m_Out.str("");
        m_Err.str("");
        return CommandLine::Run(args, m_Out, m_Err);
    }

    e2e::ScenarioBundle m_Bundle;
    std::ostringstream m_Out;
    std::ostringstream m_Err;
};

TEST_F(QxHost, ParameterValuesOfTheWrongCountOrOutOfRangeAreRefused)
{
    struct Case
    {
        char const* param;
        char const* said;
    } const cases[] = {
        {"Tint Colour=1,2,3,4,5", "\"Tint Colour\" takes 3 or 4 numbers, not 5"},
        {"Tint Amount=1,2", "\"Tint Amount\" takes 1 number, not 2"},
        {"Tint Amount=1e39", "\"Tint Amount\" takes numbers from 0 to 100, not 1e+39"},
        {"Tint Colour=255,0,300", "\"Tint Colour\" takes numbers from 0 to 255, not 300"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.param);
        EXPECT_EQ(run({"--param", c.param}), 2);
        EXPECT_NE(m_Err.str().find(c.said), std::string::npos) << m_Err.str();
        EXPECT_FALSE(fs::exists(output()));
    }
    ASSERT_EQ(run({"--param", "Tint Colour=255,0,0,255", "--param", "Tint Amount=100"}), 0) << m_Err.str();
    EXPECT_TRUE(fs::exists(output()));
    EXPECT_EQ(m_Err.str().find("warning"), std::string::npos) << m_Err.str();
}

TEST_F(QxHost, ABundleWithoutUsableContentIsNamedFirstOnStandardError)
{
    std::vector<unsigned char> const unscrambled =
        BlobPack::MakeArchive({{"fx.js", {'/', '/'}}}, BlobPack::Compression::Auto);
    struct Case
    {
        char const* what;
        std::function<void(e2e::ScenarioBundle&)> damage;
        char const* said;
    } const cases[] = {
        {"no blob", [](e2e::ScenarioBundle& b) { b.removeBlob(); }, "blob.dat is missing"},
        {"a ZIP archive left unscrambled", [&](e2e::ScenarioBundle& b) { b.setBlobBytes(unscrambled); },
         "blob.dat does not unscramble to a ZIP archive"},
        {"noise", [](e2e::ScenarioBundle& b) { b.setBlobBytes(std::vector<unsigned char>(64, 0x5A)); },
         "blob.dat does not unscramble to a ZIP archive"},
    };
    // Without its content the effect's set-up no longer agrees with its PiPL, so the host refuses
    // it; the warning comes first and says why.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.damage(m_Bundle);
        EXPECT_NE(run({}), 0);
        std::string const said = m_Err.str();
        EXPECT_EQ(said.rfind("qx_host: warning: ", 0), 0u) << said;
        EXPECT_LT(said.find(c.said), said.find('\n')) << said;
    }
}

World ReadPng(std::string const& path)
{
    World world;
    std::string error;
    EXPECT_TRUE(PngFile::Read(path, world, error)) << error;
    return world;
}

TEST_F(QxHost, ALayerParameterShowsTheImageGivenInEitherHostAndEveryDepth)
{
    // A grey ramp reduced to the colours of a layer that holds only pure red and pure blue.
    World ramp(32, 8, 8, PixelOrder::ARGB);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x)
            ramp.setPixel(x, y, Rgba{x / 31.0f, x / 31.0f, x / 31.0f, 1});
    World colours(5, 3, 8, PixelOrder::ARGB);
    for (int y = 0; y < colours.height(); ++y)
        for (int x = 0; x < colours.width(); ++x)
            colours.setPixel(x, y, x % 2 ? Rgba{0, 0, 1, 1} : Rgba{1, 0, 0, 1});
    std::string error;
    ASSERT_TRUE(PngFile::Write(input(), ramp, error)) << error;
    std::string const palette = (m_Bundle.folder().parent_path() / "palette.png").string();
    ASSERT_TRUE(PngFile::Write(palette, colours, error)) << error;

    struct Case
    {
        char const* host;
        char const* bits;
    } const cases[] = {{"ae", "8"}, {"ae", "16"}, {"ae", "32"}, {"ppro", "8"}, {"ppro", "32"}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.host) + " " + c.bits);
        ASSERT_EQ(run({"--host", c.host, "--bits", c.bits, "--size", "64x16", "--param", "Palette=3", "--param",
                       "Dithering=1", "--layer", "Palette Layer=" + palette}),
                  0)
            << m_Err.str();
        World const out = ReadPng(output());
        ASSERT_EQ(out.width(), 64);
        // Every pixel a colour made of the layer's red and blue (the effect samples the layer,
        // so blends of the two may join them), none of the ramp's greys.
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
            {
                Rgba const p = out.pixel(x, y);
                ASSERT_NEAR(p.g, 0.0f, 1.5f / 255) << x << "," << y;
                ASSERT_NEAR(p.r + p.b, 1.0f, 3.0f / 255) << x << "," << y;
            }
    }
    // By index as by name; without the layer the input's own greys are the palette.
    ASSERT_EQ(run({"--param", "Palette=3", "--param", "Dithering=1", "--layer", "8=" + palette}), 0) << m_Err.str();
    EXPECT_NEAR(ReadPng(output()).pixel(3, 3).g, 0.0f, 1.5f / 255);
    ASSERT_EQ(run({"--param", "Palette=3", "--param", "Dithering=1"}), 0) << m_Err.str();
    EXPECT_NEAR(ReadPng(output()).pixel(31, 0).g, 1.0f, 4.0f / 255);
}

// Red counts the frames of a fed-back chain; green is the time in hundreds of seconds.
e2e::Files CountingEffect()
{
    return {{"config.xml", e2e::Config("<FEEDBACK>1</FEEDBACK>")},
            {"fx.js", "var count;\n"
                      "function setup() { count = QX_initShader(\"count\"); }\n"
                      "function draw() {\n"
                      "  QX_setShaderParamVal(count, \"sPrevious\", QX_getSequenceTexture(1));\n"
                      "  QX_setShaderParamVal(count, \"Time\", [QX_getTime(), 0, 0, 0]);\n"
                      "  QX_renderShader(count, QX_getSequenceRT(), false);\n"
                      "}\n"},
            {"count.frag", "uniform sampler2D sPrevious;\nuniform vec4 Time;\n"
                           "void main() {\n"
                           "  vec4 before = texture2D(sPrevious, gl_TexCoord[0].xy);\n"
                           "  gl_FragColor = vec4(before.r + 0.0625, Time.x / 100.0, 0.0, 1.0);\n"
                           "}\n"}};
}

// An error of an earlier frame that a fed-back effect asked for names that frame, even when the run
// renders one frame; an error of the frame asked for needs no name.
TEST_F(QxHost, AnErrorOfAnEarlierFrameOfAFedBackEffectNamesThatFrame)
{
    e2e::Files files = CountingEffect();
    files["fx.js"] = "var count;\n"
                     "function setup() { count = QX_initShader(\"count\"); }\n"
                     "function draw() {\n"
                     "  QX_setShaderParamVal(count, \"sPrevious\", QX_getSequenceTexture(1));\n"
                     "  QX_renderShader(count, QX_getSequenceRT(), false);\n"
                     "  if (Math.round(QX_getTime() * 25) == 1) throw new Error(\"frame one\");\n"
                     "}\n";
    m_Bundle.setContent(files);
    std::string const said = "fx.js:6: error in draw(): Error: frame one\n";
    EXPECT_EQ(run({"--frame", "3"}), 3) << m_Err.str();
    std::string const errors = m_Err.str();
    EXPECT_NE(("\n" + errors).find("\nframe 1: " + said), std::string::npos) << errors;
    EXPECT_EQ(errors.find("error"), errors.rfind("error")) << "told once: " << errors;
    EXPECT_EQ(run({"--frame", "1"}), 3) << m_Err.str();
    EXPECT_EQ(m_Err.str().find(said), 0u) << m_Err.str();
}

TEST_F(QxHost, AFramesRunGivesTheFramesOfSeparateRunsAndTakesDecimalFrameRates)
{
    m_Bundle.setContent(CountingEffect());
    std::string const sequence = (m_Bundle.folder().parent_path() / "seq.png").string();
    std::vector<std::string> args = {"--bits", "32", "--frames", "0-5", m_Bundle.modulePath(), input(), sequence};
    m_Out.str("");
    m_Err.str("");
    ASSERT_EQ(CommandLine::Run(args, m_Out, m_Err, 0.0), 0) << m_Err.str();
    EXPECT_NE(m_Err.str().find("qx_host: frame 5 written (6 of 6, "), std::string::npos) << m_Err.str();
    // A single frame far into the chain says how far it got.
    m_Out.str("");
    m_Err.str("");
    ASSERT_EQ(CommandLine::Run({"--frame", "4", m_Bundle.modulePath(), input(), output()}, m_Out, m_Err, 0.0), 0);
    EXPECT_NE(m_Err.str().find("qx_host: frame 4: 4 earlier frames rendered for it to feed back on"), std::string::npos)
        << m_Err.str();

    for (int frame : {0, 3, 5})
    {
        SCOPED_TRACE(frame);
        ASSERT_EQ(run({"--bits", "32", "--frame", std::to_string(frame)}), 0) << m_Err.str();
        World const alone = ReadPng(output());
        World const inRun = ReadPng(CommandLine::NumberedOutput(sequence, frame));
        EXPECT_TRUE(e2e::SamePixels(alone, inRun));
        EXPECT_NEAR(alone.pixel(1, 1).r, 0.0625f * (frame + 1), 1.0f / 65535);
    }

    // Frame 2997 at 29.97 frames per second is 100 seconds in; at 30 it would be 99.9.
    ASSERT_EQ(run({"--bits", "32", "--fps", "29.97", "--frame", "2997"}), 0) << m_Err.str();
    EXPECT_NEAR(ReadPng(output()).pixel(1, 1).g, 1.0f, 1.0f / 65535);
    ASSERT_EQ(run({"--bits", "32", "--fps", "29.97", "--time", "50"}), 0) << m_Err.str();
    EXPECT_NEAR(ReadPng(output()).pixel(1, 1).g, 0.5f, 1.0f / 65535);
}

// The effect of tests/platform/windows/points/, which the Windows suite builds into a module of its own.
e2e::Files PointsEffect()
{
    e2e::Files files;
    for (char const* name : {"config.xml", "fx.js", "probe.frag"})
    {
        std::ifstream in(std::string(QX_SOURCE_DIR "/tests/platform/windows/points/") + name);
        EXPECT_TRUE(in.good()) << name;
        files[name].assign(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// A point on the command line is in full-resolution layer pixels. The module gets it in the pixels
// of the downsampled frame, as from a real host, and RemoveScale gives the script the full-resolution
// value back at every downsample.
TEST_F(QxHost, APointReachesTheScriptInTheDownsampledFramesPixels)
{
    m_Bundle.setContent(PointsEffect());
    std::string error;
    ASSERT_TRUE(PngFile::Write(input(), World(16, 8, 8, PixelOrder::ARGB), error)) << error;
    struct Case
    {
        char const* downsample;
        long plainX, plainY;
    } const cases[] = {{"1", 80, 48}, {"2", 40, 24}, {"4", 20, 12}, {"4,2", 20, 24}};
    for (char const* host : {"ae", "ppro"})
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::string(host) + " at downsample " + c.downsample);
            ASSERT_EQ(
                run({"--host", host, "--downsample", c.downsample, "--param", "Plain=80,48", "--param", "Full=80,48"}),
                0)
                << m_Err.str();
            World const out = ReadPng(output());
            auto level = [](float v) { return std::lround(v * 255); };
            Rgba const plain = out.pixel(0, 0), full = out.pixel(out.width() - 1, 0);
            EXPECT_EQ(level(plain.r), c.plainX);
            EXPECT_EQ(level(plain.g), c.plainY);
            EXPECT_EQ(level(full.r), 80);
            EXPECT_EQ(level(full.g), 48);
        }
}

TEST_F(QxHost, AConfigurationTheModuleCannotParseIsNamedAsTheCause)
{
    e2e::Files files = e2e::PassThroughEffect();
    files["config.xml"] = "<MAJOR_VERSION>1</MAJOR_VERSION>\n<FLAGS>33554432</FLAGS>\n<ABOUT>unclosed";
    m_Bundle.setContent(files);
    EXPECT_EQ(run({}), 1);
    std::string const said = m_Err.str();
    EXPECT_NE(said.find("GLOBAL_SETUP returned error 515\n"
                        "qx_host: the cause is the effect's config.xml, which does not parse: "
                        "line 3, column 16: unexpected end of data\n"),
              std::string::npos)
        << said;

    // Any other failure at set-up names no configuration.
    files["config.xml"] = e2e::Config();
    files["fx.js"] = "function setup() { throw 1; }";
    m_Bundle.setContent(files);
    run({});
    EXPECT_EQ(m_Err.str().find("config.xml"), std::string::npos) << m_Err.str();
}

} // namespace

namespace
{

// Fed-back frames (and the camera) come through After Effects' AEGP suites, which Premiere Pro does
// not offer: the frame fails, and qx_host says which command failed, which suite was missing and what
// needs After Effects.
TEST_F(QxHost, PremiereProFramesThatNeedFedBackFramesSayWhatIsMissing)
{
    e2e::Files content = e2e::PassThroughEffect();
    content["config.xml"] = e2e::Config("<FEEDBACK>1</FEEDBACK>");
    m_Bundle.setContent(content);

    // Frame 0 has no earlier frame: it feeds back its own input and never asks for a suite.
    ASSERT_EQ(run({"--host", "ppro", "--frame", "0"}), 0) << m_Err.str();
    fs::remove(output());
    EXPECT_EQ(run({"--host", "ppro", "--frame", "3"}), 1);
    std::string const said = m_Err.str();
    EXPECT_NE(said.find("rendering failed: RENDER returned error 13\n"), std::string::npos) << said;
    EXPECT_NE(said.find("could not acquire the suite \"AEGP Effect Suite\" version 3, which Premiere Pro does not "
                        "offer: fed-back frames (FEEDBACK in config.xml) and the composition camera (FLAGS2 bit "
                        "0x2) need After Effects"),
              std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(output()));

    // After Effects has the suites, and the same frame renders.
    EXPECT_EQ(run({"--frame", "3"}), 0) << m_Err.str();
}

} // namespace
