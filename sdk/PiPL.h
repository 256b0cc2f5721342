#pragma once
// The effect's property list (PiPL): what a host reads from a module's resources to list the effect
// and find its entry point before it loads any code. The Windows module carries it little-endian as
// resource "PIPL" 16000; the macOS bundle carries the same properties big-endian as resource
// 'PiPL' 16000 of its resource file, with the macOS entry points in place of the Windows one.
//
// Layout in either byte order: u16 1, u32 0 (list version), u32 property count, then the
// properties. A property is vendor code, key, u32 0 (property id), u32 data length, and the data
// padded with zero bytes to a multiple of 4.

#include <cstdint>
#include <string>
#include <vector>

namespace pipl
{

// A four-character code as a 32-bit number, its first character in the high byte. Written in the
// file's byte order like any other number, so a little-endian file holds its characters backwards.
constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// The code's characters, for messages.
inline std::string CodeText(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char c = char((code >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

enum class ByteOrder
{
    Little,
    Big
};

constexpr uint16_t kPiPLResourceVersion = 1;
constexpr uint32_t kPropertyListVersion = 0;
constexpr uint32_t kVendor = Code("8BIM");

constexpr uint32_t kKind = Code("kind");
constexpr uint32_t kName = Code("name");
constexpr uint32_t kCategory = Code("catg");
// The entry points, one per code the host may run: x64 Windows, Intel and Apple silicon macOS.
// Each names the exported function as a C string.
constexpr uint32_t kEntryPointWin64 = Code("8664");
constexpr uint32_t kEntryPointMacIntel64 = Code("mi64");
constexpr uint32_t kEntryPointMacArm64 = Code("ma64");
constexpr uint32_t kPiPLVersion = Code("ePVR");
constexpr uint32_t kApiVersion = Code("eSVR");
constexpr uint32_t kEffectVersion = Code("eVER");
constexpr uint32_t kEffectInfo = Code("eINF");
constexpr uint32_t kOutFlags = Code("eGLO");
constexpr uint32_t kOutFlags2 = Code("eGL2");
constexpr uint32_t kMatchName = Code("eMNA");
constexpr uint32_t kReservedInfo = Code("aeFL");

// The kind of an effect plug-in.
constexpr uint32_t kEffectKind = Code("eFKT");

constexpr int16_t kResourceId = 16000;
// The resource type in a macOS resource file, and the named type of the Windows resource.
constexpr uint32_t kMacResourceType = Code("PiPL");
constexpr const char* kWindowsResourceType = "PIPL";
// English (United States).
constexpr uint16_t kWindowsLanguage = 1033;

struct EntryPoint
{
    uint32_t m_Key = 0;
    std::string m_Function;

    bool operator==(const EntryPoint& other) const
    {
        return m_Key == other.m_Key && m_Function == other.m_Function;
    }
};

struct VersionPair
{
    uint16_t m_Major = 0;
    uint16_t m_Minor = 0;

    bool operator==(const VersionPair& other) const
    {
        return m_Major == other.m_Major && m_Minor == other.m_Minor;
    }
};

// The effect as its PiPL declares it. Properties are written in this order, the entry points in
// their list order where the Windows table has its one entry point.
struct Effect
{
    uint32_t m_Kind = 0;
    std::string m_Name;
    std::string m_Category;
    std::vector<EntryPoint> m_EntryPoints;
    VersionPair m_PiPLVersion;
    VersionPair m_ApiVersion;
    // In the host's version packing, as GLOBAL_SETUP answers it.
    uint32_t m_Version = 0;
    uint16_t m_Info = 0;
    uint32_t m_OutFlags = 0;
    uint32_t m_OutFlags2 = 0;
    std::string m_MatchName;
    uint32_t m_ReservedInfo = 0;

    // The function an entry-point property names; null when the PiPL has no such property.
    const std::string* entryPoint(uint32_t key) const
    {
        for (const EntryPoint& entry : m_EntryPoints)
            if (entry.m_Key == key)
                return &entry.m_Function;
        return nullptr;
    }

    bool operator==(const Effect& o) const
    {
        return m_Kind == o.m_Kind && m_Name == o.m_Name && m_Category == o.m_Category &&
               m_EntryPoints == o.m_EntryPoints && m_PiPLVersion == o.m_PiPLVersion && m_ApiVersion == o.m_ApiVersion &&
               m_Version == o.m_Version && m_Info == o.m_Info && m_OutFlags == o.m_OutFlags &&
               m_OutFlags2 == o.m_OutFlags2 && m_MatchName == o.m_MatchName && m_ReservedInfo == o.m_ReservedInfo;
    }
};

} // namespace pipl
