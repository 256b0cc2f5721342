/*
 * Lays out a classic resource file. Resources are grouped by type, and their data goes into one
 * area with a length before each. A map is then built whose reference lists follow the same group
 * order, so dataOffsets is consumed with a running index. The header is written last because it
 * needs both areas' sizes, and it is also copied into the map's first 16 bytes.
 */
#include "tools/ResourceForkWriter.h"

#include <stdexcept>

#include "tools/ByteWriter.h"

namespace ResourceForkWriter
{

namespace
{

// The header and the space reserved for the system and the application before the data area.
constexpr uint32_t kDataOffset = 256;
constexpr uint16_t kTypeListOffset = 28;
constexpr uint16_t kNoName = 0xFFFF;

struct TypeEntry
{
    uint32_t m_Type;
    std::vector<const Resource*> m_Resources;
};

} // namespace

std::vector<uint8_t> Write(const std::vector<Resource>& resources)
{
    std::vector<TypeEntry> types;
    for (const Resource& resource : resources)
    {
        TypeEntry* entry = nullptr;
        for (TypeEntry& type : types)
            if (type.m_Type == resource.m_Type)
                entry = &type;
        if (!entry)
            entry = &types.emplace_back(TypeEntry{resource.m_Type, {}});
        entry->m_Resources.push_back(&resource);
    }

    ByteWriter data(pipl::ByteOrder::Big);
    std::vector<uint32_t> dataOffsets;
    for (const TypeEntry& type : types)
        for (const Resource* resource : type.m_Resources)
        {
            // Checked before each resource because its reference entry stores the offset in 24
            // bits.
            if (data.size() > 0xFFFFFF)
                throw std::runtime_error("the resources are too large for a resource file");
            dataOffsets.push_back(uint32_t(data.size()));
            data.u32(uint32_t(resource->m_Data.size()));
            data.bytes(resource->m_Data);
        }

    // Offsets of the reference lists count from the start of the type list, its count included.
    const std::size_t typeListSize = 2 + 8 * types.size();
    ByteWriter map(pipl::ByteOrder::Big);
    // The header copy, a reserved handle, a file reference and the attributes take 24 bytes, which
    // is why the type list starts at 28.
    map.zeros(16 + 4 + 2 + 2);
    map.u16(kTypeListOffset);
    // With one type holding one resource, the name list starts at 28 + 10 + 12 = 50, which is also
    // the map's size because the name list is empty.
    map.u16(uint16_t(kTypeListOffset + typeListSize + 12 * resources.size()));
    // Counts are stored minus one, here and in each type entry.
    map.u16(uint16_t(types.size() - 1));
    std::size_t referenceList = typeListSize;
    for (const TypeEntry& type : types)
    {
        map.u32(type.m_Type);
        map.u16(uint16_t(type.m_Resources.size() - 1));
        map.u16(uint16_t(referenceList));
        referenceList += 12 * type.m_Resources.size();
    }
    std::size_t next = 0;
    for (const TypeEntry& type : types)
        for (const Resource* resource : type.m_Resources)
        {
            map.u16(uint16_t(resource->m_Id));
            map.u16(kNoName);
            map.u8(0);
            map.u24(dataOffsets[next++]);
            map.u32(0);
        }

    // For example, one resource of N bytes gives a data area of N + 4 bytes, so the map starts at
    // 260 + N.
    const uint32_t header[4] = {kDataOffset, kDataOffset + uint32_t(data.size()), uint32_t(data.size()),
                                uint32_t(map.size())};
    ByteWriter file(pipl::ByteOrder::Big);
    for (int i = 0; i < 4; ++i)
    {
        file.u32(header[i]);
        // The map starts with a copy of the header.
        map.patchU32(std::size_t(i) * 4, header[i]);
    }
    file.zeros(kDataOffset - file.size());
    file.bytes(data.bytes());
    file.bytes(map.bytes());
    return file.bytes();
}

} // namespace ResourceForkWriter
