// blobpack makes the blobs the reader mounts: everything it packs or scrambles must come back
// byte for byte through BlobReader.

#include "engine/BlobReader.h"
#include "engine/Config.h"
#include "engine/Utils.h"
#include "tools/BlobPack.h"

#include "tests/tools/BlobFixtures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace BlobFixtures;

namespace
{

// Seeded, so each seed gives the same bytes on every run.
std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::string Text(Bytes const& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::wstring Wide(std::string const& name)
{
    // Widens byte by byte, which keeps only ASCII names intact.
    return std::wstring(name.begin(), name.end());
}

int Shell(std::string const& command)
{
    // The tool's error output is discarded; a process ended by a signal reports -1.
    int const status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Blobpack(std::string const& arguments)
{
    return std::string(BLOBPACK_PATH) + " " + arguments;
}

// Methods of the members of a plain archive, by name.
std::map<std::string, int> Methods(Bytes const& zip)
{
    mz_zip_archive archive{};
    std::map<std::string, int> methods;
    if (!mz_zip_reader_init_mem(&archive, zip.data(), zip.size(), 0))
        return methods;
    for (mz_uint i = 0; i < mz_zip_reader_get_num_files(&archive); ++i)
    {
        mz_zip_archive_file_stat stat;
        if (mz_zip_reader_file_stat(&archive, i, &stat))
            methods[stat.m_filename] = stat.m_method;
    }
    mz_zip_reader_end(&archive);
    return methods;
}

} // namespace

TEST(BlobPack, ArchivesRoundTripThroughTheReaderForEveryLengthAndCompression)
{
    using BlobPack::Compression;
    // Marks which remainders of archive size modulo 4 occurred, so the round trip covers every
    // length of trailing partial word.
    bool seen[4] = {};
    for (Compression compression : {Compression::Auto, Compression::Store, Compression::Deflate})
    {
        for (size_t extra = 0; extra < 4; ++extra)
        {
            // The padding of 0 to 3 spaces shifts the archive size; nul.bin carries embedded zero
            // bytes and empty.frag has no data at all.
            std::vector<BlobPack::Member> const members = {
                {"config.xml", ToBytes("<FLAGS>1</FLAGS>" + std::string(extra, ' '))},
                {"fx.js", ToBytes(std::string(5000, 'a') + "function draw() {}")},
                {"noise.png", ToBytes(RandomBytes(3001, 1))},
                {"nul.bin", ToBytes(std::string("\0\0x\0", 4))},
                {"empty.frag", {}},
            };
            Bytes archive = BlobPack::MakeArchive(members, compression);
            seen[archive.size() % 4] = true;

            std::map<std::string, int> const methods = Methods(archive);
            // Under Auto, the repetitive fx.js is deflated while the random noise.png is stored;
            // only Deflate deflates both.
            int const expectedFx = compression == Compression::Store ? 0 : 8;
            int const expectedNoise = compression == Compression::Deflate ? 8 : 0;
            EXPECT_EQ(methods.at("fx.js"), expectedFx);
            EXPECT_EQ(methods.at("noise.png"), expectedNoise);

            // The reader is given the scrambled bytes, as blobpack would write them.
            BlobPack::Scramble(archive);
            BlobReader reader;
            ASSERT_TRUE(reader.open(archive));
            for (BlobPack::Member const& member : members)
                EXPECT_EQ(reader.readWholeFile(Wide(member.name)), member.data) << member.name;
        }
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
}

TEST(BlobPack, PackCommandPacksTheFoldersTopLevelFiles)
{
    ScratchFolder folder;
    std::map<std::string, std::string> const files = {
        {"config.xml", "<MAJOR_VERSION>1</MAJOR_VERSION>"},
        {"fx.js", "function setup() {}\n"},
        {"Texture.PNG", RandomBytes(1027, 2)},
    };
    // Content is written under a content subfolder, so the packed blob goes beside it rather than
    // into the folder being packed.
    for (auto const& [name, data] : files)
        WriteFile(folder / "content" / name, data);
    WriteFile(folder / "content/.hidden.swp", "editor");
    WriteFile(folder / "content/sub/deep.frag", "never packed");

    ASSERT_EQ(Shell(Blobpack("pack " + (folder / "content").string() + " " + (folder / "blob.dat").string())), 0);
    BlobReader reader;
    ASSERT_TRUE(reader.open(ReadFile(folder / "blob.dat")));
    for (auto const& [name, data] : files)
        EXPECT_EQ(Text(reader.readWholeFile(Wide(name))), data) << name;
    // Files in subfolders and names starting with a dot are left out of the blob.
    EXPECT_TRUE(reader.readWholeFile(L"deep.frag").empty());
    EXPECT_TRUE(reader.readWholeFile(L".hidden.swp").empty());
    // A successful pack leaves no blob.dat.partial behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "blob.dat.partial"));
}

TEST(BlobPack, PackRefusesNamesTheReaderCouldNotTellApartAndEmptyContent)
{
    ScratchFolder folder;
    // Folder a holds names that differ only in case, b holds a non-ASCII name, and c has files
    // only in subfolders; each must end with exit code 1 and no output.
    WriteFile(folder / "a/blur.frag", "one");
    WriteFile(folder / "a/Blur.frag", "two");
    WriteFile(folder / "b/caf\xC3\xA9.png", "x");
    WriteFile(folder / "c/only/in/folders.frag", "x");
    for (char const* name : {"a", "b", "c"})
    {
        EXPECT_EQ(Shell(Blobpack("pack " + (folder / name).string() + " " + (folder / "out").string())), 1) << name;
        EXPECT_FALSE(std::filesystem::exists(folder / "out")) << name;
    }
}

TEST(BlobPack, PackRefusesAConfigurationThatIsNotWellFormedWithItsLineAndColumn)
{
    ScratchFolder folder;
    struct Case
    {
        char const* config;
        char const* said;
    } const cases[] = {
        {"<FLAGS>1</FLAGS>\n<ABOUT>a</ABUOT>",
         "Config.xml is not well-formed XML: line 2, column 16: invalid closing tag name"},
        {"<FLAGS>1</FLAGS>\n\n  <ABOUT>Levels & tint</ABOUT>",
         "Config.xml is not well-formed XML: line 3, column 17: a bare '&' (write &amp; for an ampersand)"},
        {"<ABOUT>&nbsp;</ABOUT>", "line 1, column 8: unknown entity &nbsp;"},
        {"<FLAGS>1</FLAGS>\n<ABOUT>open", "line 2, column 12: unexpected end of data"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.config);
        // The folder is rewritten for each case, so only Config.xml differs between runs.
        WriteFile(folder / "content/fx.js", "function setup() {}\n");
        WriteFile(folder / "content/Config.xml", c.config);
        std::vector<std::string> notes;
        try
        {
            BlobPack::ReadFolder(folder / "content", notes);
            ADD_FAILURE() << "accepted";
        }
        catch (std::runtime_error const& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
        // The command line tool refuses the same input that ReadFolder throws on, and writes
        // nothing.
        EXPECT_EQ(Shell(Blobpack("pack " + (folder / "content").string() + " " + (folder / "out").string())), 1);
        EXPECT_FALSE(std::filesystem::exists(folder / "out"));
    }
    // Nesting the module would refuse is refused before it is parsed, which would take a stack as
    // deep as the nesting.
    std::string deep;
    // Each "<a>" takes 3 columns, so the 257th opening tag starts at column 769, where the error
    // points.
    for (int i = 0; i < 60000; ++i)
        deep += "<a>";
    WriteFile(folder / "content/Config.xml", deep + "</a>");
    std::vector<std::string> notes;
    try
    {
        BlobPack::ReadFolder(folder / "content", notes);
        ADD_FAILURE() << "accepted";
    }
    catch (std::runtime_error const& e)
    {
        EXPECT_NE(std::string(e.what()).find("line 1, column 769: elements nested more than 256 levels deep"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Shell(Blobpack("pack " + (folder / "content").string() + " " + (folder / "out").string())), 1);

    // What is well-formed packs: references, comments, a declaration, no root element; and the
    // module reads each reference as the character it stands for.
    WriteFile(
        folder / "content/Config.xml",
        "<?xml version=\"1.0\"?>\n<!-- a & b -->\n<ABOUT>R&amp;D &#169; &#xA9; it&apos;s &quot;&lt;&gt;&quot;</ABOUT>"
        "<FLAGS>1</FLAGS><![CDATA[ & ]]>");
    // The numeric references &#169; and &#xA9; both come back as the same two UTF-8 bytes.
    ASSERT_EQ(Shell(Blobpack("pack " + (folder / "content").string() + " " + (folder / "out").string())), 0);
    // Static, because the lambda below captures nothing and can only reach an object with static
    // storage.
    static BlobReader packed;
    ASSERT_TRUE(packed.open(BlobPack::ReadFile(folder / "out")));
    Utils::ReadWholeTextFileCallback = [](std::wstring const& path) -> std::string
    {
        std::vector<unsigned char> const bytes = packed.readWholeFile(path);
        return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(Config(nullptr).GetString(L"ABOUT"), "R&D \xC2\xA9 \xC2\xA9 it's \"<>\"");
    // Resetting the callback stops later tests from reading through this blob.
    Utils::ReadWholeTextFileCallback = nullptr;
}

TEST(BlobPack, ScrambledArchivesOfTheZipToolReadCorrectly)
{
    // Needs the external zip command; the test stops at once if it is absent.
    ASSERT_EQ(Shell("command -v zip >/dev/null"), 0) << "zip is missing: run scripts/install-deps.sh";
    ScratchFolder folder;
    std::map<std::string, std::string> const files = {
        {"CONFIG.XML", "<FLAGS>5</FLAGS>"},
        {"fx.js", std::string(20000, 'q') + "// end"},
        {"image.bmp", RandomBytes(2049, 3)},
        {"empty.txt", ""},
    };
    for (auto const& [name, data] : files)
        WriteFile(folder / "content" / name, data);
    WriteFile(folder / "content/shaders/inner.frag", "in a folder");

    std::string const content = (folder / "content").string();
    struct Case
    {
        char const* name;
        char const* options;
    };
    for (Case const c : {Case{"stored", "-0"}, Case{"deflated", ""}, Case{"best", "-9"}})
    {
        std::string const zip = (folder / (std::string(c.name) + ".zip")).string();
        std::string const blob = (folder / (std::string(c.name) + ".dat")).string();
        // Stored, default deflate and level 9 archives; -r also adds the shaders folder and its
        // file.
        ASSERT_EQ(Shell("cd " + content + " && zip -q -r " + c.options + " " + zip + " ."), 0) << c.name;
        ASSERT_EQ(Shell(Blobpack("scramble " + zip + " " + blob)), 0) << c.name;

        BlobReader reader;
        ASSERT_TRUE(reader.open(ReadFile(blob))) << c.name;
        for (auto const& [name, data] : files)
            EXPECT_EQ(Text(reader.readWholeFile(Wide(name))), data) << c.name << " " << name;
        // Lookups ignore case, so CONFIG.XML is found as config.xml.
        EXPECT_EQ(Text(reader.readWholeFile(L"config.xml")), "<FLAGS>5</FLAGS>") << c.name;
        // A path with a folder in front still finds the top-level fx.js, while the member inside
        // shaders is found neither by its own name nor by its path.
        EXPECT_EQ(Text(reader.readWholeFile(L"somewhere/Fx.JS")), files.at("fx.js")) << c.name;
        EXPECT_TRUE(reader.readWholeFile(L"inner.frag").empty()) << c.name;
        EXPECT_TRUE(reader.readWholeFile(L"shaders/inner.frag").empty()) << c.name;
        EXPECT_TRUE(reader.readWholeFile(L"shaders").empty()) << c.name;
    }
}

TEST(BlobPack, ScrambleRefusesWhatIsNoZipArchive)
{
    ScratchFolder folder;
    WriteFile(folder / "noise.zip", RandomBytes(500, 4));
    WriteFile(folder / "scrambled.zip", Scrambled(Zip({{"a.txt", "x"}})));
    // Random bytes, an archive that is already scrambled and a missing file each end with exit
    // code 1 and no output.
    for (char const* name : {"noise.zip", "scrambled.zip", "missing.zip"})
    {
        EXPECT_EQ(Shell(Blobpack("scramble " + (folder / name).string() + " " + (folder / "out").string())), 1) << name;
        EXPECT_FALSE(std::filesystem::exists(folder / "out")) << name;
    }
    // Usage errors get exit code 2: no arguments, too few arguments, or an unknown command.
    EXPECT_EQ(Shell(Blobpack("")), 2);
    EXPECT_EQ(Shell(Blobpack("pack onlyone")), 2);
    EXPECT_EQ(Shell(Blobpack("unpack a b")), 2);
}
