// Config without a content blob: "config.xml" comes from the working directory.

#include "engine/Config.h"

#include "tests/tools/BlobFixtures.h"

#include <gtest/gtest.h>

using BlobFixtures::ScratchFolder;

namespace
{

// Fixture that moves the working directory into a fresh scratch folder for each test and moves it
// back afterwards, so every Config built with nullptr reads the "config.xml" written by that test.
// m_Folder is declared before m_Previous, so it already exists when the constructor body switches
// into it.
class ConfigTest : public ::testing::Test
{
protected:
    ConfigTest() : m_Previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(m_Folder.path());
    }
    // The destructor body runs before m_Folder is destroyed, so the working directory leaves the
    // scratch folder before that folder goes away.
    ~ConfigTest() override
    {
        std::filesystem::current_path(m_Previous);
    }

    // Tests that loop call this once per case, before constructing the next Config.
    void write(std::string const& text)
    {
        BlobFixtures::WriteFile(m_Folder / "config.xml", text);
    }

    ScratchFolder m_Folder;
    std::filesystem::path m_Previous;
};

} // namespace

TEST_F(ConfigTest, ReadsTopLevelElementsAsWritten)
{
    // Markup comes before the first element: a leading byte sequence, an XML declaration, a
    // doctype, a comment and a processing instruction. The text ends with a mismatched closing
    // tag, and the cases below show that it still parses.
    write("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
          "<!DOCTYPE config>\n"
          "<!-- version -->\n"
          "<MAJOR_VERSION>2</MAJOR_VERSION>\n"
          "<?tool ignored?>\n"
          "<FLAGS>  33556032 </FLAGS>\n"
          "<ABOUT>Dots &amp; lines &lt;3&#33;</ABOUT>\n"
          "<AGEP_ID>Carmolith</AGEP_ID>\n"
          "<AGEP_ID>Second</AGEP_ID>\n"
          "<FEEDBACK></FEEDBACK>\n"
          "<FLAGS2 mode=\"x\">first<INNER>child</INNER>after</FLAGS2>\n"
          "<MINOR_VERSION>1</WRONG_CLOSE>\n");
    // Config parses in its constructor, as the throwing tests below show, so the file has to be
    // written before this line.
    Config const config(nullptr);

    struct Case
    {
        std::wstring key;
        std::string value;
    };
    // A missing key reads as "", and so do the empty element, the child element and the empty key,
    // so "" alone does not tell absence from emptiness.
    Case const cases[] = {
        {L"MAJOR_VERSION", "2"},
        {L"FLAGS", "  33556032 "},      // white space kept
        {L"ABOUT", "Dots & lines <3!"}, // entities decoded
        {L"AGEP_ID", "Carmolith"},      // first occurrence wins
        {L"FEEDBACK", ""},              // empty element
        {L"FLAGS2", "first"},           // first run of character data only
        {L"INNER", ""},                 // child elements are not keys
        {L"MINOR_VERSION", "1"},        // closing-tag names are not checked
        {L"flags", ""},                 // case matters
        {L"FLAG", ""},                  // length matters
        {L"FLAGS22", ""},
        {L"STAGE_VERSION", ""}, // absent
        {L"", ""},
        {L"tool", ""},
    };
    // The key is narrowed one character at a time only for the failure message, which works
    // because every key here is ASCII.
    for (Case const& c : cases)
        EXPECT_EQ(config.GetString(c.key), c.value) << std::string(c.key.begin(), c.key.end());
}

TEST_F(ConfigTest, KeysInsideARootElementAreNotFound)
{
    // Only top-level elements are keys, so wrapping them in a root element hides them all. The
    // root's own name also reads as "".
    write("<config><FLAGS>1</FLAGS><ABOUT>x</ABOUT></config>");
    Config const config(nullptr);
    EXPECT_EQ(config.GetString(L"FLAGS"), "");
    EXPECT_EQ(config.GetString(L"ABOUT"), "");
    EXPECT_EQ(config.GetString(L"config"), "");
}

TEST_F(ConfigTest, MissingOrEmptyFileGivesEmptyValues)
{
    {
        // This block runs before any file exists, so the missing-file case is checked before
        // write("") creates an empty one. Neither case throws.
        Config const config(nullptr);
        EXPECT_EQ(config.GetString(L"FLAGS"), "");
    }
    write("");
    Config const config(nullptr);
    EXPECT_EQ(config.GetString(L"FLAGS"), "");
}

TEST_F(ConfigTest, MalformedTextThrowsRapidXmlsMessage)
{
    struct Case
    {
        char const* text;
        char const* message;
    };
    Case const cases[] = {
        {"stray<FLAGS>1</FLAGS>", "expected <"},
        {"<FLAGS>1</FLAGS>\ntrailing", "expected <"},
        {"<FLAGS>1", "unexpected end of data"},
        {"<FLAGS>1</FLAGS", "expected >"},
    };
    // Each case rewrites the file, then must throw rapidxml::parse_error carrying exactly the
    // parser's message; construction that succeeds is recorded by ADD_FAILURE. Character data at
    // top level is refused, unlike inside FLAGS2 above.
    for (Case const& c : cases)
    {
        write(c.text);
        try
        {
            Config config(nullptr);
            ADD_FAILURE() << "no parse error for " << c.text;
        }
        catch (rapidxml::parse_error const& error)
        {
            EXPECT_STREQ(error.what(), c.message) << c.text;
        }
    }
}

// The parser descends once per level, so depth is refused before it parses: the host's thread may
// have a small stack. Only real nesting counts.
TEST_F(ConfigTest, NestingDeeperThanTheLimitIsRefusedBeforeParsing)
{
    // Builds `levels` opening tags followed by `levels` closing tags, or leaves the elements
    // unclosed when close is empty.
    auto nested = [](std::size_t levels, std::string const& open, std::string const& close)
    {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i)
            text += open;
        for (std::size_t i = 0; i < levels; ++i)
            text += close;
        return text;
    };
    // 256 levels is the deepest nesting accepted, and the 257-level case is refused.
    std::string const deepest = nested(256, "<a>", "</a>");
    struct Case
    {
        char const* name;
        std::string text;
        bool refused;
    };
    // In the fourth case, 256 levels closed with </z> bring the depth back to zero, so the
    // 256-deep block after them stays within the limit. In the last case the 300 repeats never
    // pass depth two, despite the '>' characters in attributes, comments, CDATA and processing
    // instructions.
    Case const cases[] = {
        {"60,000 levels", nested(60000, "<a>", "</a>"), true},
        {"60,000 levels never closed", nested(60000, "<a>", ""), true},
        {"one level too many", "<FLAGS>1</FLAGS>" + nested(257, "<a b='1'>", "</a>"), true},
        {"closing tags of other names still close", "<FLAGS>1</FLAGS>" + nested(256, "<a>", "</z>") + deepest, false},
        {"as deep as allowed", "<FLAGS>1</FLAGS>" + deepest, false},
        {"siblings, self-closing elements, comments, CDATA and quoted '>'",
         "<FLAGS>1" + nested(300, "<b/><c x='>' y=\"/>\"></c><!-- <d> --><![CDATA[<e>]]><?p <f>?>", "") + "</FLAGS>",
         false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        write(c.text);
        try
        {
            Config const config(nullptr);
            EXPECT_FALSE(c.refused);
            // For accepted text, FLAGS must still read "1", showing that the deep content after it
            // did not cut the parse short.
            EXPECT_EQ(config.GetString(L"FLAGS"), "1");
        }
        catch (rapidxml::parse_error const& error)
        {
            EXPECT_TRUE(c.refused) << error.what();
            EXPECT_STREQ(error.what(), "elements nested more than 256 levels deep");
        }
    }
}
