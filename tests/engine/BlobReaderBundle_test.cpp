// Mounting the process's blob reader from a bundle reference. The reader mounts once per
// process, so this program holds this one scenario.

#include "engine/BlobReader.h"
#include "engine/Utils.h"
#include "platform/mac/CoreFoundation.h"

#include "tests/tools/BlobFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace BlobFixtures;

TEST(BlobReaderBundle, MountsBlobFromTheBundlesResourcesFolder)
{
    ScratchFolder folder;
    // A folder name with a space and a non-ASCII letter, as users' install folders have.
    std::filesystem::path const bundlePath = folder / "Effet \xC3\xA9t\xC3\xA9.plugin";
    WriteFile(bundlePath / "Contents/Resources/blob.dat", Scrambled(Zip({{"fx.js", "function setup() {}", true}})));

    std::string const bytes = bundlePath.string();
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<UInt8 const*>(bytes.data()), static_cast<CFIndex>(bytes.size()), true);
    ASSERT_NE(url, nullptr);
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
    ASSERT_NE(bundle, nullptr);

    // The path is only a fallback: with a bundle it is not looked at.
    char unused[] = "/no/such/plugin";
    BlobReader::getInstance().init(bundle, unused);
    CFRelease(bundle);
    CFRelease(url);

    EXPECT_EQ(Utils::ReadWholeFileCallback, &BlobReader::ReadWholeFile);
    EXPECT_EQ(Utils::ReadWholeTextFile(L"fx.js"), "function setup() {}");
}
