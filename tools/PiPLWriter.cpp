#include "tools/PiPLWriter.h"

#include <stdexcept>
#include <string>

#include "tools/ByteWriter.h"

namespace PiPLWriter
{

namespace
{

// One property's data, gathered before its header so the header can carry its length.
class Property
{
public:
    Property(pipl::ByteOrder order, uint32_t key) : m_Key(key), m_Data(order) {}

    uint32_t key() const
    {
        return m_Key;
    }
    ByteWriter& data()
    {
        return m_Data;
    }

private:
    uint32_t m_Key;
    ByteWriter m_Data;
};

// A length byte and the characters, padded with zero bytes to a multiple of 4; the padding counts
// in the property's length.
void PascalString(ByteWriter& out, const std::string& text, const char* what)
{
    if (text.size() > 255)
        throw std::runtime_error(std::string(what) + " \"" + text + "\" is longer than 255 bytes");
    out.u8(uint8_t(text.size()));
    out.bytes(text);
    out.padTo4();
}

// The characters and a NUL, padded like a Pascal string.
void CString(ByteWriter& out, const std::string& text)
{
    if (text.find('\0') != std::string::npos)
        throw std::runtime_error("an entry point name holds a NUL byte");
    out.bytes(text);
    out.u8(0);
    out.padTo4();
}

} // namespace

std::vector<uint8_t> Write(const pipl::Effect& effect, pipl::ByteOrder order)
{
    std::vector<Property> properties;
    auto add = [&](uint32_t key) -> ByteWriter&
    {
        properties.emplace_back(order, key);
        return properties.back().data();
    };

    add(pipl::kKind).u32(effect.m_Kind);
    PascalString(add(pipl::kName), effect.m_Name, "the name");
    PascalString(add(pipl::kCategory), effect.m_Category, "the category");
    for (const pipl::EntryPoint& entry : effect.m_EntryPoints)
        CString(add(entry.m_Key), entry.m_Function);
    ByteWriter& piplVersion = add(pipl::kPiPLVersion);
    piplVersion.u16(effect.m_PiPLVersion.m_Major);
    piplVersion.u16(effect.m_PiPLVersion.m_Minor);
    ByteWriter& apiVersion = add(pipl::kApiVersion);
    apiVersion.u16(effect.m_ApiVersion.m_Major);
    apiVersion.u16(effect.m_ApiVersion.m_Minor);
    add(pipl::kEffectVersion).u32(effect.m_Version);
    // Two bytes long; the property's own padding follows.
    add(pipl::kEffectInfo).u16(effect.m_Info);
    add(pipl::kOutFlags).u32(effect.m_OutFlags);
    add(pipl::kOutFlags2).u32(effect.m_OutFlags2);
    PascalString(add(pipl::kMatchName), effect.m_MatchName, "the match name");
    add(pipl::kReservedInfo).u32(effect.m_ReservedInfo);

    ByteWriter out(order);
    out.u16(pipl::kPiPLResourceVersion);
    out.u32(pipl::kPropertyListVersion);
    out.u32(uint32_t(properties.size()));
    for (Property& property : properties)
    {
        const std::vector<uint8_t>& data = property.data().bytes();
        out.u32(pipl::kVendor);
        out.u32(property.key());
        out.u32(0);
        out.u32(uint32_t(data.size()));
        out.bytes(data);
        out.zeros((4 - data.size() % 4) % 4);
    }
    return out.bytes();
}

} // namespace PiPLWriter
