// Mounting the process's blob reader from the plug-in's folder path. The reader mounts once per
// process, so this program holds this one scenario.

#include "engine/BlobReader.h"
#include "engine/Config.h"
#include "engine/Utils.h"

#include "tests/tools/BlobFixtures.h"

#include <gtest/gtest.h>

using namespace BlobFixtures;

TEST(BlobReaderInit, MountsBlobFromPluginPathAndAnswersEveryRead)
{
    ScratchFolder folder;
    std::filesystem::path const previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());

    Bytes const zip = Zip({{"config.xml", "<FLAGS>7</FLAGS>\n<ABOUT>from the blob</ABOUT>", true},
                           {"Blur.FRAG", "void main() {}", false},
                           {"nul.bin", std::string("ab\0cd", 5), false}});
    // The blob's length is not a multiple of four, so the reader must unscramble a short tail as
    // well as whole words.
    ASSERT_NE(zip.size() % 4, 0u) << "the blob should end in a partial word";
    WriteFile(folder / "Effect.plugin/Contents/Resources/blob.dat", Scrambled(zip));
    // Plain files that a mounted reader must never look at.
    WriteFile(folder / "config.xml", "<FLAGS>1</FLAGS>");
    WriteFile(folder / "on-disk.txt", "plain");
    // A second bundle holds FLAGS 9. It is mounted later in this test, after this bundle, and must
    // change nothing.
    WriteFile(folder / "Other.plugin/Contents/Resources/blob.dat",
              Scrambled(Zip({{"config.xml", "<FLAGS>9</FLAGS>"}})));

    std::string path = (folder / "Effect.plugin").string();
    // With a null bundle the reader uses this folder path and looks in Contents/Resources for
    // blob.dat.
    BlobReader::getInstance().init(nullptr, path.data());

    EXPECT_EQ(Utils::ReadWholeTextFileCallback, &BlobReader::ReadWholeTextFile);
    EXPECT_EQ(Utils::ReadWholeFileCallback, &BlobReader::ReadWholeFile);
    // Lookup keeps only the last path component and folds case, so this absolute path finds
    // Blur.FRAG.
    EXPECT_EQ(Utils::ReadWholeTextFile(L"/nowhere/shaders/blur.frag"), "void main() {}");
    EXPECT_TRUE(Utils::ReadWholeFile(L"on-disk.txt").empty());
    // on-disk.txt is in the working directory but not in the blob, so both reads come back empty.
    EXPECT_EQ(Utils::ReadWholeTextFile(L"on-disk.txt"), "");
    // The text read stops at the NUL in "ab\0cd", while the whole-file read keeps all 5 bytes.
    EXPECT_EQ(Utils::ReadWholeTextFile(L"nul.bin"), "ab");
    EXPECT_EQ(Utils::ReadWholeFile(L"nul.bin").size(), 5u);
    {
        Config const config(nullptr);
        // Config goes through the mounted hooks and gets 7 from the blob, not the 1 in the working
        // directory.
        EXPECT_EQ(config.GetString(L"FLAGS"), "7");
        EXPECT_EQ(config.GetString(L"ABOUT"), "from the blob");
    }

    // Mounted for good: another bundle changes nothing.
    std::string other = (folder / "Other.plugin").string();
    BlobReader::getInstance().init(nullptr, other.data());
    EXPECT_EQ(Config(nullptr).GetString(L"FLAGS"), "7");

    // This puts back the working directory changed at the start of the test.
    std::filesystem::current_path(previous);
}
