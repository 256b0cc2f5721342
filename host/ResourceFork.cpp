#include "host/ResourceFork.h"

#include "host/ByteReader.h"

namespace host
{

namespace
{

constexpr std::size_t kHeaderSize = 16;
// The map's own header: a copy of the file header, the next-map handle, the file reference, the
// attributes, then the offsets of the type list and the name list.
constexpr std::size_t kMapHeaderSize = 28;
constexpr std::size_t kTypeEntrySize = 8;
constexpr std::size_t kReferenceSize = 12;

std::string Range(uint32_t offset, uint32_t length)
{
    return "offset " + std::to_string(offset) + ", " + std::to_string(length) + " bytes";
}

} // namespace

bool ResourceFork::parse(const std::vector<uint8_t>& bytes, std::string& error)
{
    m_Resources.clear();
    const ByteReader file(bytes.data(), bytes.size(), pipl::ByteOrder::Big);
    const std::string fileSize = std::to_string(bytes.size()) + " bytes";
    uint32_t dataOffset = 0, mapOffset = 0, dataLength = 0, mapLength = 0;
    if (!file.number(0, 4, dataOffset) || !file.number(4, 4, mapOffset) || !file.number(8, 4, dataLength) ||
        !file.number(12, 4, mapLength))
        return error = "the resource file is too short for its header (" + fileSize + ")", false;
    if (!file.fits(dataOffset, dataLength))
        return error = "the resource data (" + Range(dataOffset, dataLength) + ") runs past the end of the file (" +
                       fileSize + ")",
               false;
    if (!file.fits(mapOffset, mapLength))
        return error = "the resource map (" + Range(mapOffset, mapLength) + ") runs past the end of the file (" +
                       fileSize + ")",
               false;
    if (mapLength < kMapHeaderSize + 2)
        return error = "the resource map is too short (" + std::to_string(mapLength) + " bytes)", false;

    const ByteReader map(file.at(mapOffset), mapLength, pipl::ByteOrder::Big);
    const ByteReader data(file.at(dataOffset), dataLength, pipl::ByteOrder::Big);
    uint32_t typeListOffset = 0, typesLessOne = 0;
    map.number(24, 2, typeListOffset);
    if (!map.number(typeListOffset, 2, typesLessOne))
        return error = "the resource map's type list (offset " + std::to_string(typeListOffset) +
                       ") lies outside the map (" + std::to_string(mapLength) + " bytes)",
               false;
    // The count is stored less one, so 0xFFFF is an empty list.
    const std::size_t types = (typesLessOne + 1) & 0xFFFF;
    const ByteReader typeList(map.at(typeListOffset), mapLength - typeListOffset, pipl::ByteOrder::Big);
    if (!typeList.fits(2, types * kTypeEntrySize))
        return error =
                   "the resource map's type list claims " + std::to_string(types) + " types, more than the map holds",
               false;

    std::map<std::pair<uint32_t, int16_t>, std::vector<uint8_t>> resources;
    for (std::size_t t = 0; t < types; ++t)
    {
        const std::size_t entry = 2 + t * kTypeEntrySize;
        uint32_t type = 0, countLessOne = 0, referenceList = 0;
        typeList.number(entry, 4, type);
        typeList.number(entry + 4, 2, countLessOne);
        typeList.number(entry + 6, 2, referenceList);
        const std::string name = "'" + pipl::CodeText(type) + "'";
        const std::size_t count = countLessOne + 1;
        if (!typeList.fits(referenceList, count * kReferenceSize))
            return error = "the reference list of the " + name + " resources (" + std::to_string(count) +
                           " of them) runs past the end of the resource map",
                   false;
        for (std::size_t r = 0; r < count; ++r)
        {
            const std::size_t reference = referenceList + r * kReferenceSize;
            uint32_t id = 0, offset = 0, length = 0;
            typeList.number(reference, 2, id);
            typeList.number(reference + 5, 3, offset);
            const std::string what = "resource " + name + " " + std::to_string(int16_t(id));
            if (!data.number(offset, 4, length))
                return error = what + " starts at offset " + std::to_string(offset) + ", past the end of the data (" +
                               std::to_string(dataLength) + " bytes)",
                       false;
            if (!data.fits(offset + 4, length))
                return error = what + " claims " + std::to_string(length) + " bytes, more than the data holds after it",
                       false;
            const uint8_t* begin = data.at(offset + 4);
            resources[{type, int16_t(id)}] = std::vector<uint8_t>(begin, begin + length);
        }
    }
    m_Resources = std::move(resources);
    return true;
}

const std::vector<uint8_t>* ResourceFork::find(uint32_t type, int16_t id) const
{
    auto it = m_Resources.find({type, id});
    return it == m_Resources.end() ? nullptr : &it->second;
}

} // namespace host
