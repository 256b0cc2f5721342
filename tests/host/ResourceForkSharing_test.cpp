// Resource files whose parts share bytes: reference lists that several types point at or that
// overlap, and resources whose data overlap, however little and wherever they are listed. Such a
// file is refused as soon as the shared part is read, before it can cost more than the file weighs.

#include "host/ResourceFork.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// Allocations made while counting is on: the work a parse does grows with what it allocates.
std::atomic<bool> g_Counting{false};
std::atomic<std::size_t> g_Allocations{0};

} // namespace

void* operator new(std::size_t size)
{
    if (g_Counting)
        ++g_Allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// GCC takes the frees below for frees of memory from its own operator new; they are the frees of
// the malloc above.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

using Bytes = std::vector<uint8_t>;
using host::ResourceFork;

void Put(Bytes& bytes, std::size_t at, uint32_t value, int width)
{
    if (bytes.size() < at + std::size_t(width))
        bytes.resize(at + std::size_t(width));
    for (int i = 0; i < width; ++i)
        bytes[at + std::size_t(i)] = uint8_t(value >> (8 * (width - 1 - i)));
}

struct Type
{
    const char* m_Code;
    uint16_t m_Count;
    // Offset of the type's reference list, counted from the start of the type list.
    uint16_t m_List;
};

struct Reference
{
    // Where the reference lies, counted from the start of the type list.
    uint16_t m_At;
    int16_t m_Id;
    uint32_t m_Data;
};

uint32_t Code(const char* code)
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint8_t(code[3]);
}

// A resource file laid out by hand: the data area right after the header, the map after the data.
Bytes Handmade(const std::vector<Type>& types, const std::vector<Reference>& references, const Bytes& data)
{
    Bytes typeList;
    Put(typeList, 0, uint32_t(types.size() - 1), 2);
    for (std::size_t t = 0; t < types.size(); ++t)
    {
        Put(typeList, 2 + 8 * t, Code(types[t].m_Code), 4);
        Put(typeList, 2 + 8 * t + 4, types[t].m_Count - 1u, 2);
        Put(typeList, 2 + 8 * t + 6, types[t].m_List, 2);
    }
    for (const Reference& r : references)
    {
        Put(typeList, r.m_At, uint16_t(r.m_Id), 2);
        Put(typeList, r.m_At + 2, 0xFFFF, 2);
        Put(typeList, r.m_At + 5, r.m_Data, 3);
        Put(typeList, r.m_At + 8, 0, 4);
    }
    Bytes map(28, 0);
    Put(map, 24, 28, 2);
    Put(map, 26, uint32_t(28 + typeList.size()), 2);
    map.insert(map.end(), typeList.begin(), typeList.end());

    Bytes file;
    for (uint32_t value : {16u, uint32_t(16 + data.size()), uint32_t(data.size()), uint32_t(map.size())})
        Put(file, file.size(), value, 4);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), map.begin(), map.end());
    return file;
}

// A block of data at `at`: its length word and that many bytes of `fill`.
void Block(Bytes& data, std::size_t at, uint32_t length, uint8_t fill)
{
    Put(data, at, length, 4);
    data.resize(std::max(data.size(), at + 4 + length), fill);
}

TEST(ResourceForkSharing, DataSharedByEvenOneByteIsRefusedWhereverItIsListed)
{
    // A holds 12 zero bytes (0..15), B follows it (16..22), E lies far away (40..45), and at 4 a
    // zero length word inside A's bytes makes an empty block there.
    Bytes data;
    Block(data, 0, 12, 0);
    Block(data, 16, 3, 'b');
    Block(data, 40, 2, 'e');
    // A's last byte (7) is also the first byte of C's length word.
    Bytes overlapping;
    Block(overlapping, 0, 4, 0);
    Block(overlapping, 7, 1, 'c');
    struct Case
    {
        const char* m_Name;
        std::vector<Type> m_Types;
        std::vector<Reference> m_References;
        const Bytes* m_Data;
        const char* m_Error;
    } const cases[] = {
        {"blocks side by side", {{"AAAA", 3, 10}}, {{10, 1, 0}, {22, 2, 16}, {34, 3, 40}}, &data, nullptr},
        {"one byte shared, the later listed second",
         {{"AAAA", 2, 10}},
         {{10, 1, 0}, {22, 2, 7}},
         &overlapping,
         "two resources share the data at offset 7 (resource 'AAAA' 2 and resource 'AAAA' 1)"},
        {"one byte shared, the later listed first",
         {{"AAAA", 2, 10}},
         {{10, 2, 7}, {22, 1, 0}},
         &overlapping,
         "two resources share the data at offset 0 (resource 'AAAA' 1 and resource 'AAAA' 2)"},
        // The block inside A is listed after one that lies elsewhere, and the reverse.
        {"a block inside one listed two before",
         {{"AAAA", 3, 10}},
         {{10, 1, 0}, {22, 2, 40}, {34, 3, 4}},
         &data,
         "two resources share the data at offset 4 (resource 'AAAA' 3 and resource 'AAAA' 1)"},
        {"a block around one listed two before",
         {{"AAAA", 3, 10}},
         {{10, 3, 4}, {22, 2, 40}, {34, 1, 0}},
         &data,
         "two resources share the data at offset 0 (resource 'AAAA' 1 and resource 'AAAA' 3)"},
        {"one block of two types",
         {{"AAAA", 1, 18}, {"BBBB", 1, 30}},
         {{18, 1, 16}, {30, 1, 16}},
         &data,
         "two resources share the data at offset 16 (resource 'BBBB' 1 and resource 'AAAA' 1)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        ResourceFork fork;
        std::string error;
        const Bytes file = Handmade(c.m_Types, c.m_References, *c.m_Data);
        if (!c.m_Error)
        {
            ASSERT_TRUE(fork.parse(file, error)) << error;
            EXPECT_EQ(fork.find(Code("AAAA"), 2), (Bytes{'b', 'b', 'b'}));
            continue;
        }
        EXPECT_FALSE(fork.parse(file, error));
        EXPECT_EQ(error, c.m_Error);
        EXPECT_FALSE(fork.find(Code("AAAA"), 1));
    }
}

TEST(ResourceForkSharing, ReferenceListsThatShareBytesAreRefused)
{
    Bytes data;
    for (uint32_t b = 0; b < 4; ++b)
        Block(data, 8 * b, 4, uint8_t(b));
    // Two types' entries (2 + 16 bytes), then room for lists.
    struct Case
    {
        const char* m_Name;
        std::vector<Type> m_Types;
        std::vector<Reference> m_References;
        const char* m_Error;
    } const cases[] = {
        {"lists side by side",
         {{"AAAA", 2, 18}, {"BBBB", 2, 42}},
         {{18, 1, 0}, {30, 2, 8}, {42, 1, 16}, {54, 2, 24}},
         nullptr},
        {"one list for two types",
         {{"AAAA", 2, 18}, {"BBBB", 2, 18}},
         {{18, 1, 0}, {30, 2, 8}},
         "the reference list of the 'BBBB' resources (offset 18) overlaps the reference list of the 'AAAA' "
         "resources"},
        {"one byte shared",
         {{"AAAA", 2, 18}, {"BBBB", 2, 41}},
         {{18, 1, 0}, {30, 2, 8}, {41, 1, 16}, {53, 2, 24}},
         "the reference list of the 'BBBB' resources (offset 41) overlaps the reference list of the 'AAAA' "
         "resources"},
        {"a list inside the type list",
         {{"AAAA", 1, 10}, {"BBBB", 1, 18}},
         {{18, 1, 0}},
         "the reference list of the 'AAAA' resources (offset 10) overlaps the type list"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        ResourceFork fork;
        std::string error;
        const Bytes file = Handmade(c.m_Types, c.m_References, data);
        if (!c.m_Error)
        {
            ASSERT_TRUE(fork.parse(file, error)) << error;
            EXPECT_EQ(fork.find(Code("BBBB"), 2), (Bytes{3, 3, 3, 3}));
            continue;
        }
        EXPECT_FALSE(fork.parse(file, error));
        EXPECT_EQ(error, c.m_Error);
    }
}

// Every type pointing at one long list would make the reader walk types x references; it stops at
// the second type, having done the work of one list.
TEST(ResourceForkSharing, ManyTypesOnOneListCostOneList)
{
    constexpr uint16_t kTypes = 64, kReferences = 256;
    Bytes data;
    for (uint32_t b = 0; b < kReferences; ++b)
        Block(data, 4 * b, 0, 0);
    std::vector<Type> types;
    std::vector<std::string> codes;
    for (int t = 0; t < kTypes; ++t)
        codes.push_back("T" + std::to_string(100 + t));
    const uint16_t list = 2 + 8 * kTypes;
    for (const std::string& code : codes)
        types.push_back({code.c_str(), kReferences, list});
    std::vector<Reference> references;
    for (uint16_t r = 0; r < kReferences; ++r)
        references.push_back({uint16_t(list + 12 * r), int16_t(r), uint32_t(4 * r)});
    const Bytes file = Handmade(types, references, data);

    ResourceFork fork;
    std::string error;
    g_Allocations = 0;
    g_Counting = true;
    const bool parsed = fork.parse(file, error);
    g_Counting = false;
    EXPECT_FALSE(parsed);
    EXPECT_EQ(error, "the reference list of the 'T101' resources (offset 514) overlaps the reference list of the "
                     "'T100' resources");
    // A few allocations for each reference of the one list walked; walking every type's would take
    // tens of thousands.
    EXPECT_LT(g_Allocations.load(), 4u * kReferences);
}

} // namespace
