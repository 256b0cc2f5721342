// qx_host on the built bundle: the effect's own parameters refused by one count and range rule,
// and a bundle without usable content named on standard error.

#include "EffectScenario.h"
#include "ScenarioBundle.h"

#include "host/CommandLine.h"
#include "host/PngFile.h"
#include "tools/BlobPack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using host::CommandLine;
using host::PixelOrder;
using host::PngFile;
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
