/*
 * Decodes a PiPL's bytes into a pipl::Effect, in the byte order the caller names. Read() checks
 * the fixed header and then walks the properties one after another, each a 16-byte header followed
 * by data padded to four bytes. Each property's data is wrapped in a Property, and ReadProperty
 * reads it according to its key. Unknown keys are skipped, but repeated keys, short data and any
 * missing required property fail the whole read. The caller's effect is assigned only when
 * everything succeeds.
 */
#include "host/PiPLReader.h"

#include <set>

#include "host/ByteReader.h"

namespace host
{

namespace
{

constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kPropertyHeaderSize = 16;

std::string Quoted(uint32_t key)
{
    return "'" + pipl::CodeText(key) + "'";
}

bool IsEntryPoint(uint32_t key)
{
    return key == pipl::kEntryPointWin64 || key == pipl::kEntryPointMacIntel64 || key == pipl::kEntryPointMacArm64;
}

// One property's data, checked as the kind of value its key holds.
class Property
{
public:
    Property(const ByteReader& data, uint32_t key) : m_Data(data), m_Key(key) {}

    // Reads an unsigned big- or little-endian number of width bytes from the start of the data,
    // after checking that the data holds that many bytes.
    bool number(int width, uint32_t& value, std::string& error) const
    {
        if (m_Data.size() < std::size_t(width))
            return error = "the PiPL's " + Quoted(m_Key) + " property holds " + std::to_string(m_Data.size()) +
                           " bytes, too few for its value",
                   false;
        return m_Data.number(0, width, value);
    }
    // Needs four bytes: the first two give the major version and the next two the minor version.
    bool pair(pipl::VersionPair& pair, std::string& error) const
    {
        uint32_t major = 0, minor = 0;
        if (!number(4, major, error))
            return false;
        m_Data.number(0, 2, major);
        m_Data.number(2, 2, minor);
        pair = {uint16_t(major), uint16_t(minor)};
        return true;
    }
    // A length byte, then the characters.
    bool pascalString(std::string& text, std::string& error) const
    {
        uint32_t length = 0;
        // The length byte must be present, and that many characters must follow it. Bytes 03 'A'
        // 'B' 'C' give "ABC"; an empty property fails.
        if (!m_Data.number(0, 1, length) || !m_Data.fits(1, length))
            return error = "the PiPL's " + Quoted(m_Key) + " string runs past the end of its property", false;
        text.assign(reinterpret_cast<const char*>(m_Data.at(1)), length);
        return true;
    }
    // The characters up to a NUL inside the property.
    bool cString(std::string& text, std::string& error) const
    {
        // The NUL must lie inside the property's data, so an empty property fails.
        const char* begin = reinterpret_cast<const char*>(m_Data.at(0));
        for (std::size_t i = 0; i < m_Data.size(); ++i)
            if (begin[i] == '\0')
            {
                text.assign(begin, i);
                return true;
            }
        return error = "the PiPL's " + Quoted(m_Key) + " name has no end inside its property", false;
    }

private:
    // Only a reference is held, so a Property must not outlive the ByteReader it was built on; in
    // Read both last for one loop pass.
    const ByteReader& m_Data;
    uint32_t m_Key;
};

bool ReadProperty(const Property& p, uint32_t key, pipl::Effect& e, std::string& error)
{
    uint32_t n = 0;
    switch (key)
    {
    case pipl::kKind: return p.number(4, e.m_Kind, error);
    case pipl::kName: return p.pascalString(e.m_Name, error);
    case pipl::kCategory: return p.pascalString(e.m_Category, error);
    case pipl::kPiPLVersion: return p.pair(e.m_PiPLVersion, error);
    case pipl::kApiVersion: return p.pair(e.m_ApiVersion, error);
    case pipl::kEffectVersion: return p.number(4, e.m_Version, error);
    case pipl::kEffectInfo:
        if (!p.number(2, n, error))
            return false;
        e.m_Info = uint16_t(n);
        return true;
    case pipl::kOutFlags: return p.number(4, e.m_OutFlags, error);
    case pipl::kOutFlags2: return p.number(4, e.m_OutFlags2, error);
    case pipl::kMatchName: return p.pascalString(e.m_MatchName, error);
    case pipl::kReservedInfo: return p.number(4, e.m_ReservedInfo, error);
    default: break;
    }
    // Keys this reader does not know are skipped without error, but Read still records them for
    // the duplicate check.
    if (!IsEntryPoint(key))
        return true;
    // The same function list holds entries for all three platforms; the host picks its own entry
    // later.
    pipl::EntryPoint entry{key, std::string()};
    if (!p.cString(entry.m_Function, error))
        return false;
    e.m_EntryPoints.push_back(entry);
    return true;
}

} // namespace

bool PiPLReader::Read(const uint8_t* data, std::size_t size, pipl::ByteOrder order, pipl::Effect& effect,
                      std::string& error)
{
    const ByteReader bytes(data, size, order);
    uint32_t version = 0, count = 0;
    // The header is 10 bytes: a 2-byte version at offset 0 and a 4-byte property count at offset
    // 6.
    if (size < kHeaderSize)
        return error = "the PiPL is " + std::to_string(size) + " bytes, too short for its header", false;
    bytes.number(0, 2, version);
    bytes.number(6, 4, count);
    if (version != pipl::kPiPLResourceVersion)
        return error = "the PiPL's version is " + std::to_string(version) + ", not 1", false;

    pipl::Effect read;
    std::set<uint32_t> seen;
    std::size_t at = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t key = 0, length = 0;
        // The 16-byte property header holds the key at offset 4 and the data length at offset 12.
        if (!bytes.fits(at, kPropertyHeaderSize))
            return error = "property " + std::to_string(i + 1) + " of " + std::to_string(count) +
                           " runs past the end of the PiPL (" + std::to_string(size) + " bytes)",
                   false;
        bytes.number(at + 4, 4, key);
        bytes.number(at + 12, 4, length);
        at += kPropertyHeaderSize;
        // The length is checked against the bytes left after the header before any data is read.
        if (!bytes.fits(at, length))
            return error = "the PiPL's " + Quoted(key) + " property claims " + std::to_string(length) +
                           " bytes, more than the PiPL holds after it",
                   false;
        // Any key, known or not, may appear only once.
        if (!seen.insert(key).second)
            return error = "the PiPL gives its " + Quoted(key) + " property twice", false;
        const ByteReader propertyData(bytes.at(at), length, order);
        if (!ReadProperty(Property(propertyData, key), key, read, error))
            return false;
        // The data is padded to a multiple of 4; the last property's padding may be cut off.
        const std::size_t padded = (std::size_t(length) + 3) & ~std::size_t(3);
        at = bytes.fits(at, padded) ? at + padded : size;
    }

    // Entry points, effect info and reserved info are not required here; ModulePiPL::read checks
    // for its platform's entry point.
    const uint32_t required[] = {pipl::kKind,        pipl::kName,       pipl::kCategory,
                                 pipl::kPiPLVersion, pipl::kApiVersion, pipl::kEffectVersion,
                                 pipl::kOutFlags,    pipl::kOutFlags2,  pipl::kMatchName};
    for (uint32_t key : required)
        if (!seen.count(key))
            return error = "the PiPL has no " + Quoted(key) + " property", false;
    effect = read;
    return true;
}

} // namespace host
