// Content that is missing or broken never takes the host down: global set-up answers as the content
// allows, and the host can go on sending commands.

#include "AnotherThread.h"
#include "ScenarioBundle.h"

#include "host/Host.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{

using host::Host;

// Without a blob the module reads plain files relative to the working directory; each test gives it
// a folder of its own.
class WorkingDirectory
{
public:
    // Saves the current directory before switching, so the destructor can restore it and later
    // tests do not inherit this folder.
    explicit WorkingDirectory(std::filesystem::path const& folder) : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    // Restores the directory on scope exit, including when an ASSERT returns early from the test.
    ~WorkingDirectory()
    {
        std::filesystem::current_path(m_Previous);
    }

private:
    std::filesystem::path m_Previous;
};

// Starts from the shipped content and replaces or adds one file, so each case differs from a
// working bundle by that file alone.
e2e::Files WithFile(std::string const& name, std::string const& text)
{
    e2e::Files files = e2e::ShippedContent();
    files[name] = text;
    return files;
}

// The host goes on: an instance comes and goes, with no exception reaching it, from this thread and
// from another.
void ExpectTheHostRunsOn(Host& host)
{
    // Opening, a command sent from a second thread, and closing must all succeed; the second
    // thread only finishes if the entry mutex was left unlocked.
    EXPECT_EQ(host.open(), PF_Err_NONE);
    EXPECT_EQ(e2e::FromAnotherThread(host, PF_Cmd_SEQUENCE_FLATTEN), PF_Err_NONE);
    EXPECT_EQ(host.close(), PF_Err_NONE);
    // Any exception that reached the host, or a suite still checked out, counts as a failure.
    EXPECT_EQ(host.escapedExceptions(), 0);
    EXPECT_EQ(host.suites().outstanding(), 0);
}

enum class Blob
{
    Missing,
    Garbage,
    Truncated,
    Empty,
};

class UnusableBlob : public testing::TestWithParam<Blob>
{
};

TEST_P(UnusableBlob, FallsBackToPlainFiles)
{
    e2e::ScenarioBundle bundle;
    std::vector<unsigned char> shipped;
    {
        // The shipped blob is read whole so that the Truncated case can keep exactly its first
        // half.
        std::ifstream in(QX_BUNDLE_BLOB, std::ios::binary);
        shipped.assign(std::istreambuf_iterator<char>(in), {});
    }
    switch (GetParam())
    {
    case Blob::Missing: bundle.removeBlob(); break;
    // 4099 bytes of one repeated value, not a blob of any form.
    case Blob::Garbage: bundle.setBlobBytes(std::vector<unsigned char>(4099, 0x5A)); break;
    case Blob::Truncated:
        bundle.setBlobBytes(std::vector<unsigned char>(shipped.begin(), shipped.begin() + shipped.size() / 2));
        break;
    // A blob file that is present but zero bytes long.
    case Blob::Empty: bundle.setBlobBytes({}); break;
    }
    // A plain config.xml beside the process is what the module reads instead.
    std::filesystem::path const cwd = bundle.folder() / "cwd";
    std::filesystem::create_directory(cwd);
    std::ofstream(cwd / "config.xml") << "<MAJOR_VERSION>3</MAJOR_VERSION><ABOUT>Plain file</ABOUT>";
    // Until the test ends, relative paths resolve inside cwd, where config.xml waits.
    WorkingDirectory inside(cwd);

    Host host(Host::App::AfterEffects);
    // The configuration comes from outside the bundle, which its PiPL cannot know.
    host.pipl().setChecksAnswer(false);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    // Major version 3 from the plain file, shifted up 19 bits: 3 << 19 is 0x180000.
    EXPECT_EQ(host.version(), 3u << 19);
    // These are the same out flags as with no configuration at all in the test below.
    EXPECT_EQ(A_u_long(host.outFlags()), 0x04008005u);
    ASSERT_EQ(host.about(), PF_Err_NONE);
    // The about text is the ABOUT entry followed by two line breaks.
    EXPECT_EQ(host.aboutText(), "Plain file\n\n");
    ExpectTheHostRunsOn(host);
}

// Gives each instantiation a readable suffix; the trailing empty string only covers a value
// outside the four listed.
std::string BlobName(testing::TestParamInfo<Blob> const& info)
{
    switch (info.param)
    {
    case Blob::Missing: return "Missing";
    case Blob::Garbage: return "Garbage";
    case Blob::Truncated: return "Truncated";
    case Blob::Empty: return "Empty";
    }
    return "";
}

// With an empty prefix, each case's name ends in the suffix from BlobName.
INSTANTIATE_TEST_SUITE_P(, UnusableBlob, testing::Values(Blob::Missing, Blob::Garbage, Blob::Truncated, Blob::Empty),
                         BlobName);

TEST(BrokenContent, NoBlobAndNoFilesGivesAnEmptyConfiguration)
{
    e2e::ScenarioBundle bundle;
    // With the blob gone, the module turns to plain files under the working directory, which is
    // set next to the bundle folder.
    bundle.removeBlob();
    WorkingDirectory inside(bundle.folder());

    Host host(Host::App::AfterEffects);
    // No configuration at all: the module answers zeros its PiPL does not declare.
    host.pipl().setChecksAnswer(false);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    // There is no MAJOR_VERSION anywhere, so the version is 0.
    EXPECT_EQ(host.version(), 0u);
    EXPECT_EQ(A_u_long(host.outFlags()), 0x04008005u);
    // Flags2 is 0, while the out flags keep the same 0x04008005 as with a plain config.xml.
    EXPECT_EQ(A_u_long(host.outFlags2()), 0u);
    // One effect is still registered, under an empty name.
    ASSERT_EQ(host.registrations().size(), 1u);
    EXPECT_EQ(host.registrations()[0].m_Name, "");
    ASSERT_EQ(host.about(), PF_Err_NONE);
    // An empty about text still gets its two trailing line breaks.
    EXPECT_EQ(host.aboutText(), "\n\n");
    ExpectTheHostRunsOn(host);
}

TEST(BrokenContent, AMalformedConfigurationFailsGlobalSetupAndNothingElse)
{
    // The same malformed file is tried under both hosts.
    for (Host::App app : {Host::App::AfterEffects, Host::App::PremierePro})
    {
        SCOPED_TRACE(app == Host::App::PremierePro ? "Premiere Pro" : "After Effects");
        e2e::ScenarioBundle bundle;
        // Stray text comes ahead of the first tag; the test expects the module to reject the whole
        // file.
        bundle.setContent(WithFile("config.xml", "stray text <MAJOR_VERSION>1</MAJOR_VERSION>"));
        Host host(app);
        ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();

        // The failure comes back as the code for an exception that carried no code, not as an
        // exception reaching the host.
        EXPECT_EQ(host.globalSetup(), PF_Err_UNKNOWN_EXCEPTION);
        // A failed global set-up leaves no global data behind.
        EXPECT_EQ(host.globalData(), nullptr);
        EXPECT_EQ(host.escapedExceptions(), 0);
        // The entry mutex is free again, and the module answers what it can.
        EXPECT_EQ(e2e::FromAnotherThread(host, PF_Cmd_ABOUT), PF_Err_NONE);
        // Only the After Effects host's about text is compared.
        if (app == Host::App::AfterEffects)
        {
            EXPECT_EQ(host.aboutText(), "\n\n");
        }
        // Sequence set-up still works after global set-up failed, and it yields sequence data.
        EXPECT_EQ(host.sequenceSetup(), PF_Err_NONE);
        EXPECT_NE(host.sequenceData(), nullptr);
        EXPECT_EQ(host.sequenceSetdown(), PF_Err_NONE);
        EXPECT_EQ(host.escapedExceptions(), 0);
    }
}

struct ScriptCase
{
    char const* name;
    char const* script;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(ScriptCase const& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenScript : public testing::TestWithParam<ScriptCase>
{
};

TEST_P(BrokenScript, LoadsAndLeavesTheHostRunning)
{
    e2e::ScenarioBundle bundle;
    bundle.setContent(WithFile("fx.js", GetParam().script));
    Host host(Host::App::AfterEffects);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();

    // A broken script does not fail global set-up.
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    // 0x000C0000 and 0x06008025 are the version and out flags that the Windows PiPL table in
    // Bundle_test declares as eVER and eGLO.
    EXPECT_EQ(host.version(), 0x000C0000u);
    EXPECT_EQ(A_u_long(host.outFlags()), 0x06008025u);
    ExpectTheHostRunsOn(host);
}

// Each script breaks differently: it is empty, cannot be parsed, throws in setup, has no setup,
// holds a shader that does not compile, or names a shader file that is missing.
INSTANTIATE_TEST_SUITE_P(
    , BrokenScript,
    testing::Values(ScriptCase{"Empty", ""},
                    ScriptCase{"SyntaxError", "function setup() { QX_initParam(\"a\", QX_Type.FLOAT; }"},
                    ScriptCase{"ThrowsInSetup", "function setup() { throw new Error(\"no\"); }"},
                    ScriptCase{"NoSetup", "var x = 1;"},
                    ScriptCase{"ShaderThatDoesNotCompile",
                               "var s; function setup() { s = QX_initShader(\"bad\", \"void main() { nonsense }\"); }"
                               " function draw() { QX_renderShader(s, QX_getSequenceRT()); }"},
                    ScriptCase{"MissingShaderFile", "function setup() { QX_initShader(\"nowhere\"); }"}),
    [](testing::TestParamInfo<ScriptCase> const& info) { return std::string(info.param.name); });

} // namespace
