#pragma once

#include <cstdint>
#include <vector>

// Writes a resource file in the classic resource-fork layout, as the macOS resource compiler does:
// a header, the data area at offset 256, then the resource map with its type list, reference
// lists and (empty) name list. All numbers big-endian.
namespace ResourceForkWriter
{

struct Resource
{
    uint32_t m_Type = 0;
    int16_t m_Id = 0;
    std::vector<uint8_t> m_Data;
};

// Resources of one type are listed together, types in the order they first appear. Throws
// std::runtime_error when the resources do not fit the layout's 24-bit data offsets.
std::vector<uint8_t> Write(const std::vector<Resource>& resources);

} // namespace ResourceForkWriter
