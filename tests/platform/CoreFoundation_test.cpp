/*
 * Checks CFString creation from bytes, conversion back to bytes and to file system paths, and the
 * resources folder URL that CFBundle reports. String lengths are counted in UTF-16 units, so a
 * character outside the Basic Multilingual Plane counts as two. Each created object is wrapped in
 * a Ref, which releases it when the scope ends.
 */
#include "platform/mac/CoreFoundation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Owns one reference.
struct Ref
{
    explicit Ref(CFTypeRef ref) : m_Ref(ref) {}
    ~Ref()
    {
        CFRelease(m_Ref);
    }
    CFTypeRef m_Ref;
};

// Writes each code point as four bytes, low byte first, to match kCFStringEncodingUTF32LE. Values
// are not checked here, so invalid code points go on to CFStringCreateWithBytes.
CFStringRef FromUTF32(std::u32string const& text)
{
    std::vector<UInt8> bytes;
    for (char32_t c : text)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<UInt8>(c >> (8 * k)));
    return CFStringCreateWithBytes(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()),
                                   kCFStringEncodingUTF32LE, false);
}

CFStringRef FromASCII(std::string const& text)
{
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                   static_cast<CFIndex>(text.size()), kCFStringEncodingASCII, false);
}

std::string FileSystemRepresentation(CFStringRef string)
{
    // The buffer is zero-filled at the maximum size CF reports, and the result is read up to its
    // first NUL.
    std::vector<char> buffer(static_cast<size_t>(CFStringGetMaximumSizeOfFileSystemRepresentation(string)), 0);
    if (!CFStringGetFileSystemRepresentation(string, buffer.data(), static_cast<CFIndex>(buffer.size())))
        return "<failed>";
    return buffer.data();
}

} // namespace

TEST(CFString, FileSystemRepresentationIsUTF8)
{
    const struct
    {
        std::u32string text;
        std::string utf8;
        CFIndex length; // UTF-16 units
    } cases[] = {
        {U"", "", 0},
        {U"/tmp/config.xml", "/tmp/config.xml", 15},
        {U"caf\u00e9/\u6587", "caf\xc3\xa9/\xe6\x96\x87", 6},
        {U"\U0001F600.frag", "\xf0\x9f\x98\x80.frag", 7},
    };
    // The emoji is one code point but two UTF-16 units, so its case has length 7, while é and 文
    // take one unit each, giving 6.
    for (auto const& c : cases)
    {
        CFStringRef string = FromUTF32(c.text);
        Ref ref(string);
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(CFStringGetLength(string), c.length);
        EXPECT_EQ(FileSystemRepresentation(string), c.utf8);
    }
}

TEST(CFString, RefusesBytesOutsideTheEncoding)
{
    EXPECT_EQ(FromASCII("caf\xe9"), nullptr);
    EXPECT_EQ(FromUTF32(U"\xD800"), nullptr);   // lone surrogate
    EXPECT_EQ(FromUTF32(U"\x110000"), nullptr); // beyond Unicode
    // Three bytes do not make a whole number of four-byte units.
    const UInt8 partial[] = {'a', 0, 0};        // not a whole UTF-32 unit
    EXPECT_EQ(CFStringCreateWithBytes(kCFAllocatorDefault, partial, 3, kCFStringEncodingUTF32LE, false), nullptr);
}

TEST(CFString, FileSystemRepresentationNeedsRoomForTheNul)
{
    CFStringRef string = FromASCII("abc");
    Ref ref(string);
    char buffer[4];
    // The three bytes of abc plus the terminating NUL need four, so a size of 3 is refused.
    EXPECT_FALSE(CFStringGetFileSystemRepresentation(string, buffer, 3));
    EXPECT_TRUE(CFStringGetFileSystemRepresentation(string, buffer, 4));
    EXPECT_STREQ(buffer, "abc");
}

TEST(CFString, GetBytesToUTF32KeepsTheNulAndUsesTheLossByte)
{
    // ASCII with its terminating NUL, as a folder path arrives from a byte buffer.
    const std::string folder("/a/b", 5);
    CFStringRef string = FromASCII(folder);
    Ref ref(string);
    ASSERT_EQ(CFStringGetLength(string), 5);
    // The 0xEE fill shows that the NUL was written as four zero bytes rather than left over from
    // before.
    std::vector<UInt8> out(40, 0xEE);
    CFIndex used = 0;
    // Five characters, the NUL among them, become 20 bytes, and the call returns the number of
    // characters converted.
    EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, 5), kCFStringEncodingUTF32LE, '?', false, out.data(),
                               static_cast<CFIndex>(out.size()), &used),
              5);
    EXPECT_EQ(used, 20);
    const std::vector<UInt8> expected = {'/', 0, 0, 0, 'a', 0, 0, 0, '/', 0, 0, 0, 'b', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<UInt8>(out.begin(), out.begin() + 20), expected);
}

TEST(CFString, GetBytesToASCIIReplacesOrStopsAndNeverSplitsACharacter)
{
    CFStringRef string = FromUTF32(U"a\u00e9b\U0001F600c");
    Ref ref(string);
    const CFIndex length = CFStringGetLength(string); // the emoji takes two units
    ASSERT_EQ(length, 6);
    const struct
    {
        UInt8 loss;
        CFIndex room;
        std::string bytes;
        CFIndex converted;
    } cases[] = {
        {'?', 16, "a?b?c", 6},
        {0, 16, "a", 1},
        {'?', 2, "a?", 2},
    };
    // é and the emoji cannot be written as ASCII. With loss byte '?', each becomes a single '?',
    // so six units give five bytes. With loss byte 0, conversion stops after a; with room 2, it
    // stops after a and the '?' for é.
    for (auto const& c : cases)
    {
        std::vector<UInt8> out(16, 0);
        CFIndex used = -1;
        EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingASCII, c.loss, false, out.data(),
                                   c.room, &used),
                  c.converted);
        EXPECT_EQ(std::string(out.begin(), out.begin() + used), c.bytes);
    }
    // A UTF-32 buffer with room for one and a half characters takes one (the emoji, two units).
    std::vector<UInt8> out(6, 0);
    CFIndex used = 0;
    // Range 3 for 3 covers the emoji and c. Six bytes hold only one four-byte character, so two
    // units become four bytes, with 0x1F600 written low byte first.
    EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(3, 3), kCFStringEncodingUTF32LE, '?', false, out.data(), 6, &used),
              2);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(std::vector<UInt8>(out.begin(), out.begin() + 4), (std::vector<UInt8>{0x00, 0xF6, 0x01, 0x00}));
    // Without a buffer it only counts.
    EXPECT_EQ(CFStringGetBytes(string, CFRangeMake(3, 2), kCFStringEncodingUTF32LE, '?', false, nullptr, 0, &used), 2);
    // The count covers the emoji alone: two units and four bytes.
    EXPECT_EQ(used, 4);
}

TEST(CFString, NoCopyConvertsAtOnceAndHandsTheBytesToTheDeallocator)
{
    std::u32string path = U"/x";
    // kCFAllocatorNull tells CF not to free these eight bytes, the u32string's two characters.
    // Changing path afterwards must not change kept, so the bytes are converted when the string is
    // created.
    CFStringRef kept = CFStringCreateWithBytesNoCopy(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()),
                                                     8, kCFStringEncodingUTF32LE, false, kCFAllocatorNull);
    Ref keptRef(kept);
    path[1] = U'y';
    EXPECT_EQ(FileSystemRepresentation(kept), "/x");

    // Two malloc'd bytes with no NUL; the string takes them over and frees them through the
    // default allocator.
    auto* owned = static_cast<UInt8*>(std::malloc(2));
    owned[0] = 'o';
    owned[1] = 'k';
    // The default deallocator frees the bytes (a leak checker would see it otherwise).
    CFStringRef adopted = CFStringCreateWithBytesNoCopy(kCFAllocatorDefault, owned, 2, kCFStringEncodingASCII, false,
                                                        kCFAllocatorDefault);
    Ref adoptedRef(adopted);
    EXPECT_EQ(FileSystemRepresentation(adopted), "ok");
}

TEST(CFBundle, ResourcesFolderResolvesAgainstTheBundle)
{
    // mkdtemp replaces the X's with a unique name and creates the folder, which then serves as an
    // empty bundle.
    char folder[] = "/tmp/qx-bundle-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string bundlePath = folder;

    // Passing true marks the path as a folder.
    CFURLRef bundleURL =
        CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bundlePath.c_str()),
                                                static_cast<CFIndex>(bundlePath.size()), true);
    Ref urlRef(bundleURL);
    CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, bundleURL);
    ASSERT_NE(bundle, nullptr);
    Ref bundleRef(bundle);
    CFURLRef resources = CFBundleCopyResourcesDirectoryURL(bundle);
    ASSERT_NE(resources, nullptr);
    Ref resourcesRef(resources);

    UInt8 buffer[1024] = {};
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(resources, true, buffer, sizeof buffer));
    // The empty folder has no Contents/Resources directory, yet it is still reported. Resolving
    // against the base gives the absolute path, while not resolving gives only the relative part.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), bundlePath + "/Contents/Resources");
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(resources, false, buffer, sizeof buffer));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "Contents/Resources");
    // Too small a buffer is refused, not overrun.
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(resources, true, buffer, static_cast<CFIndex>(bundlePath.size())));

    // Once the folder is removed, CFBundleCreate on the same path returns null.
    rmdir(folder);
    // No folder, no bundle.
    CFURLRef gone =
        CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bundlePath.c_str()),
                                                static_cast<CFIndex>(bundlePath.size()), true);
    Ref goneRef(gone);
    EXPECT_EQ(CFBundleCreate(kCFAllocatorDefault, gone), nullptr);
}
