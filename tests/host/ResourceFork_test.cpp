// The host's readers of a bundle's resource file and of the PiPL inside it, against what the
// build's writers make: whole, damaged in the ways files get damaged, and cut or changed anywhere.

#include "host/PiPLReader.h"
#include "host/ResourceFork.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeEffect.h"
#include "tools/PiPLWriter.h"
#include "tools/ResourceForkWriter.h"

namespace
{

using Bytes = std::vector<uint8_t>;
using host::PiPLReader;
using host::ResourceFork;

// The fake's PiPL with an info word that is not zero.
pipl::Effect Sample()
{
    pipl::Effect e = FakeEffect();
    e.m_Info = 7;
    return e;
}

void PutBig(Bytes& bytes, std::size_t at, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + std::size_t(i)] = uint8_t(value >> (8 * (width - 1 - i)));
}

// Where a property's header starts: its vendor code and key in the file's byte order.
std::size_t PropertyAt(const Bytes& pipl, uint32_t key, pipl::ByteOrder order)
{
    Bytes pattern;
    for (uint32_t code : {pipl::kVendor, key})
        for (int i = 0; i < 4; ++i)
            pattern.push_back(uint8_t(code >> (order == pipl::ByteOrder::Big ? 24 - 8 * i : 8 * i)));
    auto it = std::search(pipl.begin(), pipl.end(), pattern.begin(), pattern.end());
    EXPECT_NE(it, pipl.end()) << pipl::CodeText(key);
    return std::size_t(it - pipl.begin());
}

TEST(PiPLReader, ReadsWhatTheWriterWroteInEitherByteOrder)
{
    for (pipl::ByteOrder order : {pipl::ByteOrder::Little, pipl::ByteOrder::Big})
    {
        const Bytes bytes = PiPLWriter::Write(Sample(), order);
        pipl::Effect read;
        std::string error;
        ASSERT_TRUE(PiPLReader::Read(bytes.data(), bytes.size(), order, read, error)) << error;
        EXPECT_TRUE(read == Sample());
        // The other byte order reads a version of 256.
        const pipl::ByteOrder other = order == pipl::ByteOrder::Big ? pipl::ByteOrder::Little : pipl::ByteOrder::Big;
        EXPECT_FALSE(PiPLReader::Read(bytes.data(), bytes.size(), other, read, error));
        EXPECT_EQ(error, "the PiPL's version is 256, not 1");
    }
}

TEST(PiPLReader, SkipsPropertiesItDoesNotKnow)
{
    Bytes bytes = PiPLWriter::Write(Sample(), pipl::ByteOrder::Big);
    // One more property at the end: 'xtra', 3 bytes and a byte of padding.
    PutBig(bytes, 6, 14, 4);
    const Bytes extra = {'8', 'B', 'I', 'M', 'x', 't', 'r', 'a', 0, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3, 0};
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    pipl::Effect read;
    std::string error;
    ASSERT_TRUE(PiPLReader::Read(bytes.data(), bytes.size(), pipl::ByteOrder::Big, read, error)) << error;
    EXPECT_TRUE(read == Sample());
}

TEST(PiPLReader, DamagedPiPLsGiveAClearError)
{
    const pipl::ByteOrder big = pipl::ByteOrder::Big;
    const Bytes good = PiPLWriter::Write(Sample(), big);
    struct Case
    {
        const char* m_Name;
        void (*m_Damage)(Bytes&);
        const char* m_Error;
    } const cases[] = {
        {"shorter than its header", [](Bytes& b) { b.resize(9); }, "the PiPL is 9 bytes, too short for its header"},
        {"one property more than it holds", [](Bytes& b) { PutBig(b, 6, 14, 4); },
         "property 14 of 14 runs past the end of the PiPL"},
        {"cut inside the last property", [](Bytes& b) { b.resize(b.size() - 2); },
         "the PiPL's 'aeFL' property claims 4 bytes, more than the PiPL holds after it"},
        {"a property length past the end",
         [](Bytes& b) { PutBig(b, PropertyAt(b, pipl::kCategory, pipl::ByteOrder::Big) + 12, 0x7FFFFFFF, 4); },
         "the PiPL's 'catg' property claims 2147483647 bytes"},
        {"a name longer than its property",
         [](Bytes& b) { b[PropertyAt(b, pipl::kName, pipl::ByteOrder::Big) + 16] = 200; },
         "the PiPL's 'name' string runs past the end of its property"},
        // The length byte comes first, so a name one byte longer than the rest of its property
        // would read the byte after it.
        {"a name one byte longer than its property",
         [](Bytes& b)
         {
             const std::size_t at = PropertyAt(b, pipl::kName, pipl::ByteOrder::Big);
             b[at + 16] = b[at + 15];
         },
         "the PiPL's 'name' string runs past the end of its property"},
        {"an entry point without its NUL",
         [](Bytes& b)
         {
             const std::size_t at = PropertyAt(b, pipl::kEntryPointMacIntel64, pipl::ByteOrder::Big) + 16;
             std::fill(b.begin() + long(at), b.begin() + long(at) + 16, 'x');
         },
         "the PiPL's 'mi64' name has no end inside its property"},
        {"a version two bytes long",
         [](Bytes& b) { PutBig(b, PropertyAt(b, pipl::kEffectVersion, pipl::ByteOrder::Big) + 12, 2, 4); },
         "the PiPL's 'eVER' property holds 2 bytes, too few for its value"},
        {"a property given twice",
         [](Bytes& b) { PutBig(b, PropertyAt(b, pipl::kCategory, pipl::ByteOrder::Big) + 4, pipl::kName, 4); },
         "the PiPL gives its 'name' property twice"},
        {"the match name missing",
         [](Bytes& b) { PutBig(b, PropertyAt(b, pipl::kMatchName, pipl::ByteOrder::Big) + 4, pipl::Code("xxxx"), 4); },
         "the PiPL has no 'eMNA' property"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Bytes bytes = good;
        c.m_Damage(bytes);
        pipl::Effect read;
        std::string error;
        EXPECT_FALSE(PiPLReader::Read(bytes.data(), bytes.size(), big, read, error));
        EXPECT_EQ(error.rfind(c.m_Error, 0), 0u) << error;
    }
}

Bytes SampleFile()
{
    return ResourceForkWriter::Write(
        {{pipl::kMacResourceType, pipl::kResourceId, PiPLWriter::Write(Sample(), pipl::ByteOrder::Big)},
         {pipl::Code("STR "), 128, {'h', 'i'}},
         {pipl::kMacResourceType, 16001, {}}});
}

TEST(ResourceFork, FindsEachResourceTheWriterPutIn)
{
    // As written, and with each reference's attribute byte (which sits just before its 24-bit data
    // offset) set, as resources marked preloaded, protected or purgeable have it.
    const Bytes written = SampleFile();
    const std::size_t map =
        (std::size_t(written[4]) << 24) | (std::size_t(written[5]) << 16) | (std::size_t(written[6]) << 8) | written[7];
    const std::size_t firstReference = map + 28 + 2 + 2 * 8;
    Bytes attributed = written;
    for (std::size_t r = 0; r < 3; ++r)
        attributed[firstReference + 12 * r + 4] = uint8_t(0x04 << r) | 0x80;
    for (const Bytes& file : {written, attributed})
    {
        ResourceFork fork;
        std::string error;
        ASSERT_TRUE(fork.parse(file, error)) << error;
        ASSERT_TRUE(fork.find(pipl::kMacResourceType, pipl::kResourceId));
        EXPECT_EQ(*fork.find(pipl::kMacResourceType, pipl::kResourceId),
                  PiPLWriter::Write(Sample(), pipl::ByteOrder::Big));
        ASSERT_TRUE(fork.find(pipl::Code("STR "), 128));
        EXPECT_EQ(*fork.find(pipl::Code("STR "), 128), (Bytes{'h', 'i'}));
        ASSERT_TRUE(fork.find(pipl::kMacResourceType, 16001));
        EXPECT_TRUE(fork.find(pipl::kMacResourceType, 16001)->empty());
        EXPECT_FALSE(fork.find(pipl::Code("STR "), pipl::kResourceId));
        EXPECT_FALSE(fork.find(pipl::Code("PICT"), 128));
    }

    // A file without resources is well-formed and holds nothing.
    ResourceFork fork;
    std::string error;
    ASSERT_TRUE(fork.parse(ResourceForkWriter::Write({}), error)) << error;
    EXPECT_FALSE(fork.find(pipl::kMacResourceType, pipl::kResourceId));
}

TEST(ResourceFork, DamagedFilesGiveAClearError)
{
    // The sample's layout: data at 256, the map after it; the type list at map offset 28 with two
    // types, the 'PiPL' references first.
    const Bytes good = SampleFile();
    const std::size_t map = (std::size_t(good[4]) << 24) | (std::size_t(good[5]) << 16) | (good[6] << 8) | good[7];
    const std::size_t typeList = map + 28;
    const std::size_t firstReference = typeList + 2 + 2 * 8;
    // Four zero bytes inside the PiPL's data (a property's padding) read as an empty resource there.
    const uint32_t inside =
        4 + uint32_t(PropertyAt(PiPLWriter::Write(Sample(), pipl::ByteOrder::Big), pipl::kName, pipl::ByteOrder::Big)) +
        8;
    const std::string insideError = "two resources share the data at offset " + std::to_string(inside);
    struct Case
    {
        const char* m_Name;
        std::size_t m_At;
        uint32_t m_Value;
        int m_Width;
        std::size_t m_Size;
        const char* m_Error;
    } const cases[] = {
        {"too short for its header", 0, 0, 0, 12, "the resource file is too short for its header (12 bytes)"},
        {"truncated in its map", 0, 0, 0, good.size() - 1, "the resource map ("},
        {"data offset past the end", 0, uint32_t(good.size()), 4, good.size(), "the resource data (offset "},
        {"map length past the end", 12, 0xFFFFFFF0, 4, good.size(), "the resource map ("},
        {"map too short for its header", 12, 20, 4, good.size(), "the resource map is too short (20 bytes)"},
        {"type list outside the map", map + 24, 0xFFF0, 2, good.size(), "the resource map's type list (offset 65520)"},
        {"more types than the map holds", typeList, 99, 2, good.size(),
         "the resource map's type list claims 100 types, more than the map holds"},
        {"references past the map", typeList + 2 + 4, 40, 2, good.size(),
         "the reference list of the 'PiPL' resources (41 of them) runs past the end of the resource map"},
        {"resource data offset past the data", firstReference + 5, 0xFFFFF0, 3, good.size(),
         "resource 'PiPL' 16000 starts at offset 16777200, past the end of the data"},
        {"resource length past the data", 256, 0x10000, 4, good.size(),
         "resource 'PiPL' 16000 claims 65536 bytes, more than the data holds after it"},
        // Two references to one block, or a block that starts inside another: each would be a copy.
        {"two references to one data block", firstReference + 12 + 5, 0, 3, good.size(),
         "two resources share the data at offset 0"},
        {"data that starts inside another's", firstReference + 12 + 5, inside, 3, good.size(), insideError.c_str()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Bytes bytes = good;
        if (c.m_Width)
            PutBig(bytes, c.m_At, c.m_Value, c.m_Width);
        bytes.resize(c.m_Size);
        ResourceFork fork;
        std::string error;
        EXPECT_FALSE(fork.parse(bytes, error));
        EXPECT_EQ(error.rfind(c.m_Error, 0), 0u) << error;
        EXPECT_FALSE(fork.find(pipl::kMacResourceType, pipl::kResourceId));
    }
}

// Whatever a cut or a changed byte does to the file, both readers answer with a result or a
// reason, and never read outside the bytes they were given.
TEST(ResourceFork, EveryCutAndEveryChangedByteIsAnsweredCleanly)
{
    const Bytes good = SampleFile();
    auto readAll = [](const Bytes& bytes)
    {
        ResourceFork fork;
        std::string error;
        if (!fork.parse(bytes, error))
            return !error.empty();
        const std::optional<Bytes> pipl = fork.find(pipl::kMacResourceType, pipl::kResourceId);
        pipl::Effect effect;
        return !pipl || PiPLReader::Read(pipl->data(), pipl->size(), pipl::ByteOrder::Big, effect, error) ||
               !error.empty();
    };
    for (std::size_t size = 0; size < good.size(); ++size)
    {
        const Bytes cut(good.begin(), good.begin() + long(size));
        ResourceFork fork;
        std::string error;
        EXPECT_FALSE(fork.parse(cut, error)) << size;
        EXPECT_TRUE(readAll(cut)) << size;
    }
    for (std::size_t at = 0; at < good.size(); ++at)
        for (uint8_t value : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)})
        {
            Bytes changed = good;
            changed[at] = value;
            EXPECT_TRUE(readAll(changed)) << at;
        }
}

} // namespace
