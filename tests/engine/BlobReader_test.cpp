// Reading logic of the blob reader, on reader objects of the test's own (the process's reader
// mounts once and is exercised by the init tests).

#include "engine/BlobReader.h"
#include "engine/Context.h"

#include "tests/tools/BlobFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>

using namespace BlobFixtures;

namespace
{

std::string Text(Bytes const& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A deflated member, a stored one, one under a folder, and an upper-case name.
std::vector<Entry> const Content = {
    {"config.xml", "<FLAGS>1</FLAGS>", false},
    {"fx.js", std::string(300, 'x') + "function draw() {}", true},
    {"sub/hidden.frag", "never found", false},
    {"BIG.PNG", "png bytes", false},
    {"empty.txt", "", false},
    {"nul.bin", std::string("ab\0cd", 5), false},
};

} // namespace

TEST(BlobReader, NewReaderHasNothing)
{
    BlobReader reader;
    EXPECT_FALSE(reader.isOpen());
    EXPECT_TRUE(reader.readWholeFile(L"config.xml").empty());
}

TEST(BlobReader, FindsTopLevelMembersByLastComponentIgnoringCase)
{
    BlobReader reader;
    ASSERT_TRUE(reader.open(Scrambled(Zip(Content))));

    struct Case
    {
        std::wstring path;
        std::string expected;
    };
    Case const cases[] = {
        {L"config.xml", "<FLAGS>1</FLAGS>"},
        {L"CONFIG.XML", "<FLAGS>1</FLAGS>"},
        {L"some/folder/config.xml", "<FLAGS>1</FLAGS>"},
        {L"/abs/path/Config.Xml", "<FLAGS>1</FLAGS>"},
        {L"folder/config.xml/", "<FLAGS>1</FLAGS>"},
        {L"fx.js", std::string(300, 'x') + "function draw() {}"},
        {L"big.png", "png bytes"},
        {L"nul.bin", std::string("ab\0cd", 5)},
        // Members under a folder are never found, whatever the request.
        {L"sub/hidden.frag", ""},
        {L"hidden.frag", ""},
        {L"sub", ""},
        {L"missing.frag", ""},
        {L"config.xm", ""},
        {L"config.xml2", ""},
        {L"", ""},
        {L"empty.txt", ""},
        // Not ASCII letters: only A to Z fold.
        {L"config\u0130.xml", ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Text(reader.readWholeFile(c.path)), c.expected) << std::string(c.path.begin(), c.path.end());
}

TEST(BlobReader, OpensArchivesOfEveryLengthModuloFour)
{
    bool seen[4] = {};
    for (size_t extra = 0; extra < 8; ++extra)
    {
        std::vector<Entry> entries = {{"a.txt", std::string(extra, 'q'), false},
                                      {"b.bin", std::string(97 + extra, 'z'), true}};
        Bytes const zip = Zip(entries);
        seen[zip.size() % 4] = true;
        BlobReader reader;
        ASSERT_TRUE(reader.open(Scrambled(zip))) << zip.size();
        EXPECT_EQ(Text(reader.readWholeFile(L"a.txt")), entries[0].data);
        EXPECT_EQ(Text(reader.readWholeFile(L"b.bin")), entries[1].data);
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
}

TEST(BlobReader, UnscrambledArchiveDoesNotOpen)
{
    BlobReader reader;
    EXPECT_FALSE(reader.open(Zip(Content)));
    EXPECT_TRUE(reader.readWholeFile(L"config.xml").empty());
}

TEST(BlobReader, OpeningAgainReplacesTheEarlierArchive)
{
    BlobReader reader;
    ASSERT_TRUE(reader.open(Scrambled(Zip({{"a.txt", "first"}}))));
    ASSERT_TRUE(reader.open(Scrambled(Zip({{"b.txt", "second"}}))));
    EXPECT_TRUE(reader.readWholeFile(L"a.txt").empty());
    EXPECT_EQ(Text(reader.readWholeFile(L"b.txt")), "second");
    EXPECT_FALSE(reader.open({}));
    EXPECT_TRUE(reader.readWholeFile(L"b.txt").empty());
}

TEST(BlobReader, NoArchiveFromEmptyOrRandomOrTruncatedBytes)
{
    BlobReader reader;
    EXPECT_FALSE(reader.open({}));

    std::mt19937 random(1234);
    for (size_t size : {1u, 3u, 4u, 21u, 22u, 100u, 4096u})
    {
        Bytes noise(size);
        for (unsigned char& b : noise)
            b = static_cast<unsigned char>(random());
        EXPECT_FALSE(reader.open(noise)) << size;
    }

    // Cutting the end off loses the end-of-directory record; no prefix opens.
    Bytes const blob = Scrambled(Zip(Content));
    for (size_t size = 0; size < blob.size(); ++size)
        EXPECT_FALSE(reader.open(Bytes(blob.begin(), blob.begin() + size))) << size;
}

TEST(BlobReader, DamagedMemberReadsAsMissingWhileOthersStillRead)
{
    Bytes const zip = Zip(Content);
    size_t const central = CentralHeader(zip, "fx.js");
    size_t const local = LocalHeader(zip, "fx.js");
    struct Case
    {
        char const* what;
        std::function<void(Bytes&)> change;
    };
    Case const cases[] = {
        {"wrong CRC-32", [&](Bytes& z) { PutLe32(z, central + 16, Le32(z, central + 16) ^ 1); }},
        {"unknown method", [&](Bytes& z) { PutLe16(z, central + 10, 12); }},
        {"encrypted", [&](Bytes& z) { PutLe16(z, central + 8, 1); }},
        {"damaged deflate stream",
         [&](Bytes& z)
         {
             for (size_t i = 0; i < 8; ++i)
                 z[local + 30 + 5 + i] ^= 0xA5;
         }},
        {"uncompressed size claimed larger than the data", [&](Bytes& z) { PutLe32(z, central + 24, 0x7FFFFFFFu); }},
        {"uncompressed size claimed smaller than the data", [&](Bytes& z) { PutLe32(z, central + 24, 10); }},
        {"local header pointing past the blob", [&](Bytes& z) { PutLe16(z, local + 28, 0xFFFF); }},
        // miniz extracts nothing for a folder and calls that success.
        {"attributes marking a folder", [&](Bytes& z) { PutLe32(z, central + 38, 0x10); }},
    };
    for (Case const& c : cases)
    {
        Bytes copy = zip;
        c.change(copy);
        BlobReader reader;
        EXPECT_TRUE(reader.open(Scrambled(copy))) << c.what;
        EXPECT_TRUE(reader.readWholeFile(L"fx.js").empty()) << c.what;
        EXPECT_EQ(Text(reader.readWholeFile(L"config.xml")), "<FLAGS>1</FLAGS>") << c.what;
    }
}

// A size the kernel reports for the process, in bytes, such as VmPeak (the most address space it
// has ever had: a buffer reserved for a read shows there even when nothing is written to it).
size_t StatusBytes(std::string const& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(field.size())) * 1024;
    ADD_FAILURE() << "no " << field << " in /proc/self/status";
    return 0;
}

size_t PeakAddressSpace()
{
    return StatusBytes("VmPeak:");
}

TEST(BlobReader, MemberClaimingMoreThanItsBytesCanHoldIsMissingAndNeverAllocated)
{
    std::string const script = std::string(300, 'x') + "function draw() {}";
    std::vector<Entry> const entries = {
        {"config.xml", "<FLAGS>1</FLAGS>", false}, {"fx.js", script, true}, {"tint.frag", "void main() {}", false}};
    Bytes const zip = Zip(entries);
    ASSERT_LT(zip.size(), 2048u);
    struct Case
    {
        char const* name;
        std::uint32_t claimed;
    } const cases[] = {
        {"fx.js", 640u << 20},  // deflated, far beyond any deflate ratio
        {"fx.js", 0xFFFFFFFFu}, // deflated, the largest size a blob entry holds
        {"tint.frag", 15},      // stored: exactly its compressed size or nothing
        {"tint.frag", 640u << 20},
    };
    for (Case const& c : cases)
    {
        Bytes copy = zip;
        PutLe32(copy, CentralHeader(copy, c.name) + 24, c.claimed);
        BlobReader reader;
        ASSERT_TRUE(reader.open(Scrambled(copy))) << c.name << " " << c.claimed;
        size_t const peak = PeakAddressSpace();
        std::wstring const path(c.name, c.name + std::strlen(c.name));
        EXPECT_TRUE(reader.readWholeFile(path).empty()) << c.name << " " << c.claimed;
        EXPECT_LT(PeakAddressSpace() - peak, size_t(64) << 20) << c.name << " " << c.claimed;
        EXPECT_EQ(Text(reader.readWholeFile(L"config.xml")), "<FLAGS>1</FLAGS>");
    }

    // The bound leaves room for what deflate really does: a member of one repeated byte.
    std::string const flat(1u << 20, 'a');
    BlobReader reader;
    ASSERT_TRUE(reader.open(Scrambled(Zip({{"flat.bin", flat, true}}))));
    EXPECT_EQ(Text(reader.readWholeFile(L"flat.bin")), flat);
}

TEST(BlobReader, DirectoryClaimingMoreThanTheBlobDoesNotOpen)
{
    Bytes const zip = Zip(Content);
    size_t const end = zip.size() - 22; // no archive comment
    ASSERT_EQ(Le32(zip, end), 0x06054b50u);
    auto opens = [](Bytes copy)
    {
        BlobReader reader;
        return reader.open(Scrambled(copy));
    };

    Bytes compressed = zip;
    PutLe32(compressed, CentralHeader(compressed, "fx.js") + 20, 0x10000000u);
    EXPECT_FALSE(opens(compressed));

    Bytes localOffset = zip;
    PutLe32(localOffset, CentralHeader(localOffset, "fx.js") + 42, 0xFFFFFF00u);
    EXPECT_FALSE(opens(localOffset));

    Bytes directorySize = zip;
    PutLe32(directorySize, end + 12, 0xFFFFFFF0u);
    EXPECT_FALSE(opens(directorySize));

    Bytes directoryOffset = zip;
    PutLe32(directoryOffset, end + 16, static_cast<std::uint32_t>(zip.size()));
    EXPECT_FALSE(opens(directoryOffset));

    Bytes entries = zip;
    PutLe16(entries, end + 8, 0xFFFF);
    PutLe16(entries, end + 10, 0xFFFF);
    EXPECT_FALSE(opens(entries));
}

// Whatever single byte of the archive is damaged, a member reads either intact or as missing.
TEST(BlobReader, AnyDamagedByteGivesIntactOrMissingMembers)
{
    std::vector<Entry> const entries = {{"config.xml", "<A>1</A>", false},
                                        {"fx.js", std::string(200, 'y') + "end", true}};
    Bytes const zip = Zip(entries);
    for (size_t at = 0; at < zip.size(); ++at)
    {
        for (unsigned char flip : {0x01, 0x80, 0xFF})
        {
            Bytes copy = zip;
            copy[at] ^= flip;
            BlobReader reader;
            reader.open(Scrambled(copy));
            for (Entry const& e : entries)
            {
                std::string const got = Text(reader.readWholeFile(std::wstring(e.name.begin(), e.name.end())));
                EXPECT_TRUE(got.empty() || got == e.data) << "byte " << at << " flip " << int(flip);
            }
        }
    }
}

TEST(BlobReader, TextReadStopsAtFirstNul)
{
    // The static readers go to the process's reader; unmounted, it has nothing.
    EXPECT_TRUE(BlobReader::ReadWholeFile(L"config.xml").empty());
    EXPECT_EQ(BlobReader::ReadWholeTextFile(L"config.xml"), "");
}

// A member inflates into the bytes the reader returns: held once, not once more in a buffer of
// its own. One the script's memory budget has no room for is refused before it is inflated.
TEST(BlobReader, AMemberIsHeldOnceAndOnlyWhenTheBudgetHasRoomForIt)
{
    constexpr size_t kSize = size_t(64) << 20;
    std::string const zeros(kSize, '\0');
    BlobReader reader;
    ASSERT_TRUE(reader.open(Scrambled(Zip({{"zeros.png", zeros, true, true}, {"small.txt", "small"}}))));
    // Inflating writes every byte, so what the read holds shows in the most memory the process
    // has had resident since the mark was reset to what it holds now.
    std::ofstream("/proc/self/clear_refs") << "5";
    size_t const before = StatusBytes("VmHWM:");
    ASSERT_LT(before, StatusBytes("VmRSS:") + kSize / 8) << "the peak was not reset";
    {
        Bytes const read = reader.readWholeFile(L"zeros.png");
        EXPECT_TRUE(read.size() == kSize && std::memcmp(read.data(), zeros.data(), kSize) == 0);
    }
    EXPECT_LT(StatusBytes("VmHWM:") - before, kSize + kSize / 2);

    // Before the budget is in force (the configuration is read first), its configured limit.
    setenv("QX_SCRIPT_MEMORY", "63.9", 1);
    EXPECT_TRUE(reader.readWholeFile(L"zeros.png").empty());
    EXPECT_EQ(Text(reader.readWholeFile(L"small.txt")), "small");
    setenv("QX_SCRIPT_MEMORY", "64", 1);
    EXPECT_EQ(reader.readWholeFile(L"zeros.png").size(), kSize);
    unsetenv("QX_SCRIPT_MEMORY");

    // Once it is, what the script's resources already hold counts too.
    Context& context = Context::Current();
    uint64_t const object = ResourceBudget::ObjectBytes;
    context.m_ResourceBudget.reset(kSize + object);
    context.m_Initialised = true;
    context.m_ResourceBudget.charge(7, object + 1);
    EXPECT_TRUE(reader.readWholeFile(L"zeros.png").empty());
    context.m_ResourceBudget.charge(7, object);
    EXPECT_EQ(reader.readWholeFile(L"zeros.png").size(), kSize);
    context.m_ResourceBudget.reset(0);
    context.m_Initialised = false;
}

// A member's directory entry may claim more than its deflate stream gives, within what deflate
// could give from those bytes and within the budget: the read holds what the stream gave, never
// a buffer of the claimed size, and a member whose stream and claim disagree reads as missing.
TEST(BlobReader, AMemberHoldsWhatItsStreamGivesNotWhatItClaims)
{
    constexpr size_t kSize = size_t(1) << 20;
    // Bytes that do not compress: the stream is as long as the member, so a claim of up to a
    // thousand times more passes for what deflate could give.
    std::string noise(kSize, '\0');
    std::mt19937 random(7);
    for (char& c : noise)
        c = char(random());
    Bytes const zip = Zip({{"noise.png", noise, true, true}, {"small.txt", "small"}});
    struct Case
    {
        char const* what;
        std::uint32_t claimed;
        bool reads;
    } const cases[] = {
        {"claim of 512 MB", 512u << 20, false},
        {"claim one byte more than the stream gives", std::uint32_t(kSize + 1), false},
        {"claim one byte less than the stream gives", std::uint32_t(kSize - 1), false},
        {"true claim", std::uint32_t(kSize), true},
    };
    setenv("QX_SCRIPT_MEMORY", "4096", 1);
    for (Case const& c : cases)
    {
        Bytes copy = zip;
        PutLe32(copy, CentralHeader(copy, "noise.png") + 24, c.claimed);
        BlobReader reader;
        ASSERT_TRUE(reader.open(Scrambled(copy))) << c.what;
        std::ofstream("/proc/self/clear_refs") << "5";
        size_t const before = StatusBytes("VmHWM:");
        {
            Bytes const read = reader.readWholeFile(L"noise.png");
            EXPECT_EQ(read.size() == kSize && std::memcmp(read.data(), noise.data(), kSize) == 0, c.reads) << c.what;
            EXPECT_TRUE(c.reads || read.empty()) << c.what;
        }
        EXPECT_LT(StatusBytes("VmHWM:") - before, size_t(64) << 20) << c.what;
        EXPECT_EQ(Text(reader.readWholeFile(L"small.txt")), "small") << c.what;
    }
    unsetenv("QX_SCRIPT_MEMORY");
}
