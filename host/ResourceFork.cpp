#include "host/ResourceFork.h"

#include "host/ByteReader.h"

#include <iterator>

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

std::string ResourceName(uint32_t type, int16_t id)
{
    return "resource '" + pipl::CodeText(type) + "' " + std::to_string(id);
}

// The byte ranges that parts of the file already own. Each part a writer makes (the type list,
// each type's reference list, each resource's data) has bytes of its own, so a part that shares
// bytes with another is refused the moment it is read: a shared part would be read again for every
// part that points at it, and a small file would cost what a huge one does.
template <typename Owner>
class Claims
{
public:
    // Claims [begin, end) for owner; false, with the owner of the bytes it shares, when another
    // part already owns any of them. Ranges are never empty.
    bool claim(std::size_t begin, std::size_t end, const Owner& owner, Owner& other)
    {
        auto next = m_Ranges.lower_bound(begin);
        if (next != m_Ranges.end() && next->first < end)
            return other = next->second.m_Owner, false;
        if (next != m_Ranges.begin() && std::prev(next)->second.m_End > begin)
            return other = std::prev(next)->second.m_Owner, false;
        m_Ranges.emplace_hint(next, begin, Range{end, owner});
        return true;
    }

private:
    struct Range
    {
        std::size_t m_End;
        Owner m_Owner;
    };
    std::map<std::size_t, Range> m_Ranges;
};

} // namespace

bool ResourceFork::parse(const std::vector<uint8_t>& bytes, std::string& error)
{
    m_Resources.clear();
    m_Data.clear();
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

    // The type list's own entries, then each reference list, own their bytes of the map.
    constexpr int64_t kTypeList = -1;
    Claims<int64_t> lists;
    int64_t listOwner = 0;
    lists.claim(0, 2 + types * kTypeEntrySize, kTypeList, listOwner);
    using Key = std::pair<uint32_t, int16_t>;
    Claims<Key> blocks;
    Key blockOwner;
    std::map<Key, Span> resources;
    for (std::size_t t = 0; t < types; ++t)
    {
        const std::size_t entry = 2 + t * kTypeEntrySize;
        uint32_t type = 0, countLessOne = 0, referenceList = 0;
        typeList.number(entry, 4, type);
        typeList.number(entry + 4, 2, countLessOne);
        typeList.number(entry + 6, 2, referenceList);
        const std::size_t count = countLessOne + 1;
        auto listName = [](uint32_t code)
        { return "the reference list of the '" + pipl::CodeText(code) + "' resources"; };
        if (!typeList.fits(referenceList, count * kReferenceSize))
            return error = listName(type) + " (" + std::to_string(count) +
                           " of them) runs past the end of the resource map",
                   false;
        if (!lists.claim(referenceList, referenceList + count * kReferenceSize, type, listOwner))
            return error = listName(type) + " (offset " + std::to_string(referenceList) + ") overlaps " +
                           (listOwner == kTypeList ? std::string("the type list") : listName(uint32_t(listOwner))),
                   false;
        for (std::size_t r = 0; r < count; ++r)
        {
            const std::size_t reference = referenceList + r * kReferenceSize;
            uint32_t id = 0, offset = 0, length = 0;
            typeList.number(reference, 2, id);
            typeList.number(reference + 5, 3, offset);
            const Key key{type, int16_t(id)};
            if (!data.number(offset, 4, length))
                return error = ResourceName(type, key.second) + " starts at offset " + std::to_string(offset) +
                               ", past the end of the data (" + std::to_string(dataLength) + " bytes)",
                       false;
            if (!data.fits(offset + 4, length))
                return error = ResourceName(type, key.second) + " claims " + std::to_string(length) +
                               " bytes, more than the data holds after it",
                       false;
            // A resource's data is its length word and its bytes.
            if (!blocks.claim(offset, std::size_t(offset) + 4 + length, key, blockOwner))
                return error = "two resources share the data at offset " + std::to_string(offset) + " (" +
                               ResourceName(type, key.second) + " and " +
                               ResourceName(blockOwner.first, blockOwner.second) + ")",
                       false;
            resources[key] = Span{std::size_t(offset) + 4, length};
        }
    }
    m_Data.assign(data.at(0), data.at(0) + dataLength);
    m_Resources = std::move(resources);
    return true;
}

std::optional<std::vector<uint8_t>> ResourceFork::find(uint32_t type, int16_t id) const
{
    auto it = m_Resources.find({type, id});
    if (it == m_Resources.end())
        return std::nullopt;
    const auto begin = m_Data.begin() + std::ptrdiff_t(it->second.m_Offset);
    return std::vector<uint8_t>(begin, begin + std::ptrdiff_t(it->second.m_Length));
}

} // namespace host
