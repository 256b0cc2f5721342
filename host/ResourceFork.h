#pragma once
// A resource file in the classic resource-fork layout, as a macOS bundle carries its PiPL: a header
// naming the data area and the resource map, the map's type list and reference lists, and each
// resource's data as a length followed by the bytes. All numbers big-endian.

#include <cstdint>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host
{

class ResourceFork
{
public:
    // Reads the whole layout. False, with the reason in error, for anything that does not fit: a
    // file too short for its header, an area or list that runs past what holds it, a resource whose
    // data lies outside the data area, two reference lists or two resources' data that share even
    // one byte. Nothing is kept then.
    //
    // Shared bytes are refused as they are read, and the data area is kept once with each resource
    // as an offset and a length into it, so a file costs what it weighs.
    bool parse(const std::vector<uint8_t>& bytes, std::string& error);

    // A copy of a resource's bytes; nothing when the file holds none of that type and id.
    std::optional<std::vector<uint8_t>> find(uint32_t type, int16_t id) const;

private:
    struct Span
    {
        std::size_t m_Offset = 0;
        std::size_t m_Length = 0;
    };

    std::vector<uint8_t> m_Data;
    std::map<std::pair<uint32_t, int16_t>, Span> m_Resources;
};

} // namespace host
