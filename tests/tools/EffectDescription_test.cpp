// The effect's description and the configuration numbers the build takes its PiPL's version and
// flags from, and piplgen failing the build on either when they are not what they should be.

#include "tools/EffectDescription.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tools/ConfigNumbers.h"

namespace
{

// Exercises the parser's leniencies: a whole-line comment, a trailing comment, runs of spaces
// inside the name value (read back as "Sample Effect"), and a blank line. The three values set to
// "config" are taken from a ConfigNumbers. Counting from 1, the lines run kind=2, name=3,
// category=4, entry-point=5 and so on to creator=16, which is what the line numbers in the
// expected errors refer to.
const char* const kDescription = "# A comment line\n"
                                 "kind eFKT\n"
                                 "name   Sample Effect   # trailing comment\n"
                                 "category Tests\n"
                                 "entry-point EntryPointFunc\n"
                                 "pipl-version 2.0\n"
                                 "api-version 13.2\n"
                                 "version config\n"
                                 "info 0\n"
                                 "out-flags config\n"
                                 "out-flags2 config\n"
                                 "match-name QX Sample\n"
                                 "reserved-info 8\n"
                                 "\n"
                                 "bundle-identifier org.example.Sample\n"
                                 "creator FXTC\n";

// Holds an XML comment and two FLAGS2 elements so that the test sees which one is used. FLAGS
// 33554464 is 0x02000020, and outFlags() ORs it with 0x04008005 to give 0x06008025.
const char* const kConfig = "<?xml version=\"1.0\"?>\n<!-- c -->\n"
                            "<MAJOR_VERSION>1</MAJOR_VERSION><MINOR_VERSION>8</MINOR_VERSION>"
                            "<BUILD_VERSION>0</BUILD_VERSION><STAGE_VERSION>0</STAGE_VERSION>"
                            "<FLAGS>33554464</FLAGS><FLAGS2> 5120 </FLAGS2><FLAGS2>1</FLAGS2>";

// The description with one line replaced (or added, when no line starts with the key).
std::string With(const std::string& key, const std::string& line, const std::string& text = kDescription)
{
    // Splits the text with getline, so the result always ends in a newline, even when the input
    // did not.
    std::istringstream in(text);
    std::string out, each;
    bool replaced = false;
    while (std::getline(in, each))
    {
        // Matches only at the start of a line and needs the space after the key. So "out-flags "
        // leaves the out-flags2 line alone, and "version " leaves the pipl-version line alone.
        if (each.rfind(key + " ", 0) == 0)
        {
            // Every matching line is replaced, not just the first. A replacement containing "\n"
            // turns one line into two, and an empty replacement leaves a blank line where the old
            // one was.
            each = line;
            replaced = true;
        }
        out += each + "\n";
    }
    return replaced ? out : out + line + "\n";
}

TEST(EffectDescription, TakesVersionAndFlagsFromTheConfigurationAsGlobalSetupAnswers)
{
    // The configuration must read without problems here, so that any failure below comes from the
    // description.
    const ConfigNumbers config = ConfigNumbers::Read(kConfig);
    EXPECT_TRUE(config.m_Problems.empty());
    // The file name is passed only so that error messages can name it. The configuration is passed
    // by pointer because the "config" values depend on it.
    const EffectDescription d = EffectDescription::Read(kDescription, "sample.pipl", &config);
    EXPECT_EQ(d.m_Effect.m_Kind, pipl::kEffectKind);
    EXPECT_EQ(d.m_Effect.m_Name, "Sample Effect");
    EXPECT_EQ(d.m_Effect.m_Category, "Tests");
    EXPECT_EQ(d.m_Effect.m_Version, 0x000C0000u);
    // This is the FLAGS value 0x02000020 ORed with the 0x04008005 that outFlags() adds.
    EXPECT_EQ(d.m_Effect.m_OutFlags, 0x06008025u);
    // The first of two elements counts, spaces and all, as the module reads it.
    EXPECT_EQ(d.m_Effect.m_OutFlags2, 0x00001400u);
    EXPECT_EQ(d.m_Effect.m_ApiVersion.m_Major, 13);
    EXPECT_EQ(d.m_Effect.m_ApiVersion.m_Minor, 2);
    EXPECT_EQ(d.m_Effect.m_MatchName, "QX Sample");
    EXPECT_EQ(d.m_Effect.m_ReservedInfo, 8u);
    EXPECT_EQ(d.m_Creator, pipl::Code("FXTC"));
    // The same entry-point name is expected once for Windows and twice for Mac, under two
    // different entry-point kinds.
    EXPECT_EQ(d.forWindows().m_EntryPoints,
              (std::vector<pipl::EntryPoint>{{pipl::kEntryPointWin64, "EntryPointFunc"}}));
    EXPECT_EQ(d.forMac().m_EntryPoints, (std::vector<pipl::EntryPoint>{{pipl::kEntryPointMacIntel64, "EntryPointFunc"},
                                                                       {pipl::kEntryPointMacArm64, "EntryPointFunc"}}));

    // Written out instead: version as MAJOR.MINOR, flags as numbers, and no configuration needed.
    const std::string text =
        With("out-flags2", "out-flags2 7", With("out-flags", "out-flags 0x10", With("version", "version 9.3")));
    // A null configuration is accepted here because no value in this text asks for one.
    const EffectDescription written = EffectDescription::Read(text, "sample.pipl", nullptr);
    // The expected value is built from 9 and 3 alone, so nothing from kConfig can be hiding in it.
    EXPECT_EQ(written.m_Effect.m_Version, 1u << 19 | 1u << 26 | 3u << 15);
    EXPECT_EQ(written.m_Effect.m_OutFlags, 0x10u);
    EXPECT_EQ(written.m_Effect.m_OutFlags2, 7u);
}

TEST(EffectDescription, RefusesWhatItCannotUseNamingTheLine)
{
    const ConfigNumbers config = ConfigNumbers::Read(kConfig);
    // Each case pairs a text with whether a configuration is passed and the expected start of the
    // error message.
    struct Case
    {
        std::string m_Text;
        bool m_WithConfig;
        const char* m_Error;
    } const cases[] = {
        {With("colour", "colour red"), true, "d.pipl:17: unknown key \"colour\""},
        {With("name", "name Sample\nname Again"), true, "d.pipl:4: name is given again (first on line 3)"},
        {With("creator", ""), true, "d.pipl: no creator is given"},
        {With("kind", "kind eFK"), true, "d.pipl:2: kind takes a code of four printable characters, not \"eFK\""},
        {With("pipl-version", "pipl-version 2"), true, "d.pipl:6: pipl-version takes MAJOR.MINOR, not \"2\""},
        {With("info", "info 70000"), true, "d.pipl:9: info takes a number from 0 to 65535, not \"70000\""},
        {With("out-flags2", "out-flags2 -1"), true, "d.pipl:11: out-flags2 takes a number from 0 to 4294967295"},
        {With("name", "name " + std::string(256, 'n')), true, "d.pipl:3: name takes at most 255 characters"},
        {With("entry-point", "entry-point Entry Point"), true,
         "d.pipl:5: entry-point takes the name of an exported C function, not \"Entry Point\""},
        {kDescription, false, "d.pipl:8: version comes from config.xml, and no config.xml was given"},
    };
    for (const Case& c : cases)
    {
        // Labels any failure inside the loop with the error the case expected.
        SCOPED_TRACE(c.m_Error);
        try
        {
            EffectDescription::Read(c.m_Text, "d.pipl", c.m_WithConfig ? &config : nullptr);
            // Reached only when Read returned normally for text that should have been refused.
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            // A position of 0 from rfind means the message starts with the expected text. Anything
            // after it, such as the offending value for out-flags2, is not checked.
            EXPECT_EQ(std::string(e.what()).rfind(c.m_Error, 0), 0u) << e.what();
        }
    }
}

TEST(ConfigNumbers, ReadsAsTheModuleDoesAndNamesWhatNobodyMeant)
{
    struct Case
    {
        const char* m_Config;
        uint32_t m_Flags;
        // An empty string means the case expects no problems at all.
        const char* m_Problem; // the first, or empty
    } const cases[] = {
        {"<MAJOR_VERSION>1</MAJOR_VERSION><MINOR_VERSION>8</MINOR_VERSION><BUILD_VERSION>0</BUILD_VERSION>"
         "<STAGE_VERSION>0</STAGE_VERSION><FLAGS>32</FLAGS><FLAGS2>0</FLAGS2>",
         32, ""},
        {"", 0, "config.xml has no MAJOR_VERSION"},
        {"<root><FLAGS>32</FLAGS></root>", 0, "config.xml has no MAJOR_VERSION"},
        {"<MAJOR_VERSION>1</MAJOR_VERSION><MINOR_VERSION>8</MINOR_VERSION><BUILD_VERSION>0</BUILD_VERSION>"
         "<STAGE_VERSION>0</STAGE_VERSION><FLAGS>32abc</FLAGS><FLAGS2>0</FLAGS2>",
         32, "config.xml's FLAGS \"32abc\" is not a decimal number"},
        {"stray <FLAGS>32</FLAGS>", 0, "config.xml does not parse: line 1, column 1: expected <"},
        // What the module reads leniently is refused with the place of the fault.
        {"<MAJOR_VERSION>1</MAJOR_VERSION><MINOR_VERSION>8</MINOR_VERSION>\n<BUILD_VERSION>0</BUILD>"
         "<STAGE_VERSION>0</STAGE_VERSION><FLAGS>32</FLAGS><FLAGS2>0</FLAGS2>",
         32, "config.xml is not well-formed XML: line 2, column 24: invalid closing tag name"},
        {"<MAJOR_VERSION>1</MAJOR_VERSION><MINOR_VERSION>8</MINOR_VERSION><BUILD_VERSION>0</BUILD_VERSION>"
         "<STAGE_VERSION>0</STAGE_VERSION><FLAGS>32</FLAGS><FLAGS2>0</FLAGS2>\n\n<ABOUT>Levels & tint</ABOUT>",
         32, "config.xml is not well-formed XML: line 3, column 15: a bare '&' (write &amp; for an ampersand)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Config);
        const ConfigNumbers numbers = ConfigNumbers::Read(c.m_Config);
        EXPECT_EQ(numbers.m_Flags, c.m_Flags);
        // outFlags() adds 0x04008005 whether or not problems were recorded, so a configuration
        // that gave no flags still yields that constant. The "32abc" case keeps its leading 32
        // while also reporting a problem.
        EXPECT_EQ(numbers.outFlags(), c.m_Flags | 0x04008005u);
        if (*c.m_Problem)
        {
            ASSERT_FALSE(numbers.m_Problems.empty());
            EXPECT_EQ(numbers.m_Problems[0], c.m_Problem);
        }
        else
        {
            // gtest evaluates the streamed message only when the expectation fails, and that
            // happens only when there is at least one problem to show.
            EXPECT_TRUE(numbers.m_Problems.empty()) << numbers.m_Problems[0];
        }
    }
}

// The build runs piplgen; a configuration it refuses fails the build with its reasons.
TEST(Piplgen, FailsTheBuildOnAConfigurationNobodyMeant)
{
    namespace fs = std::filesystem;
    // The process id goes into the folder name so that test runs at the same time do not share
    // files.
    const fs::path folder = fs::temp_directory_path() / ("qx-piplgen-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "d.pipl") << kDescription;
    const auto run = [&](const std::string& config)
    {
        std::ofstream(folder / "config.xml") << config;
        // The output file is removed first, so the existence checks that follow reflect only this
        // run.
        fs::remove(folder / "out.rsrc");
        // Standard error is redirected to err.txt, because stderr is where piplgen's reasons are
        // read from.
        const std::string command = std::string(PIPLGEN_PATH) + " " + (folder / "d.pipl").string() + " --config " +
                                    (folder / "config.xml").string() + " --rsrc " + (folder / "out.rsrc").string() +
                                    " 2>" + (folder / "err.txt").string();
        const int status = std::system(command.c_str());
        std::ifstream in(folder / "err.txt");
        std::stringstream err;
        err << in.rdbuf();
        // An exit caused by a signal is reported as -1, so it can never be mistaken for 0 or 1.
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, err.str());
    };
    auto [code, err] = run(kConfig);
    EXPECT_EQ(code, 0) << err;
    EXPECT_TRUE(fs::is_regular_file(folder / "out.rsrc"));

    // This configuration has a bad FLAGS value and no MINOR_VERSION. Expecting both messages shows
    // that piplgen reports every problem, not just the first.
    std::tie(code, err) = run("<MAJOR_VERSION>1</MAJOR_VERSION><FLAGS>x</FLAGS>");
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("config.xml's FLAGS \"x\" is not a decimal number"), std::string::npos) << err;
    EXPECT_NE(err.find("config.xml has no MINOR_VERSION"), std::string::npos) << err;
    // A refused configuration must leave no output behind for the build to pick up.
    EXPECT_FALSE(fs::exists(folder / "out.rsrc"));

    // Refused before it is parsed, which would take a stack as deep as the nesting.
    std::string deep;
    // Each "<a>" is 3 characters. 256 levels take 768 columns, so the 257th opening tag starts at
    // column 769, which is where the error points.
    for (int i = 0; i < 60000; ++i)
        deep += "<a>";
    std::tie(code, err) = run(deep);
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("config.xml does not parse: line 1, column 769: elements nested more than 256 levels deep"),
              std::string::npos)
        << err;
    // The folder is removed only when the test reaches this point. An ASSERT failure earlier would
    // return first and leave it behind.
    fs::remove_all(folder);
}

} // namespace
