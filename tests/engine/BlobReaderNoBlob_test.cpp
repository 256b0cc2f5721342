// Without a blob file the process's reader stays unmounted and every read opens plain files in
// the working directory. The reader initialises once per process, so this program holds this
// one scenario.

#include "engine/BlobReader.h"
#include "engine/Config.h"
#include "engine/Utils.h"

#include "tests/tools/BlobFixtures.h"

#include <gtest/gtest.h>

using namespace BlobFixtures;

TEST(BlobReaderNoBlob, LeavesHooksUnsetAndConfigComesFromTheWorkingDirectory)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "Effect.plugin/Contents/Resources");
    WriteFile(folder / "config.xml", "<FLAGS>42</FLAGS>");
    WriteFile(folder / "fx.js", "function draw() {}");
    std::filesystem::path const previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());

    std::string path = (folder / "Effect.plugin").string();
    BlobReader::getInstance().init(nullptr, path.data());

    EXPECT_FALSE(BlobReader::getInstance().isOpen());
    EXPECT_EQ(Utils::ReadWholeTextFileCallback, nullptr);
    EXPECT_EQ(Utils::ReadWholeFileCallback, nullptr);
    EXPECT_EQ(Config(nullptr).GetString(L"FLAGS"), "42");
    EXPECT_EQ(Utils::ReadWholeTextFile(L"fx.js"), "function draw() {}");

    std::filesystem::current_path(previous);
}
