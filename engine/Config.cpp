#include "engine/Config.h"

#include "engine/Utils.h"
#include "platform/mac/CoreFoundation.h"

#include <cstring>

namespace
{

// Keys travel as wide strings; element names are bytes. Keys are ASCII, so their file-system
// representation is their characters.
std::string KeyBytes(std::wstring const& key)
{
    static_assert(sizeof(wchar_t) == 4, "wide strings hold UTF-32 in this deliverable");
    CFStringRef string = CFStringCreateWithBytes(kCFAllocatorDefault,
                                                 reinterpret_cast<UInt8 const*>(key.data()),
                                                 static_cast<CFIndex>(key.size() * sizeof(wchar_t)),
                                                 kCFStringEncodingUTF32LE, false);
    if (!string)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(CFStringGetMaximumSizeOfFileSystemRepresentation(string)) + 1, 0);
    bool const converted = CFStringGetFileSystemRepresentation(string, buffer.data(), static_cast<CFIndex>(buffer.size()));
    CFRelease(string);
    return converted ? std::string(buffer.data()) : std::string();
}

} // namespace

Config::Config(void* /*platformData*/)
{
    std::string const text = Utils::ReadWholeTextFile(L"config.xml");
    m_Text.assign(text.begin(), text.end());
    m_Text.push_back('\0');
    m_Document.parse<0>(m_Text.data());
}

std::string Config::GetString(std::wstring const& key) const
{
    std::string const name = KeyBytes(key);
    if (name.empty())
        return std::string();
    for (rapidxml::xml_node<char> const* node = m_Document.first_node(); node; node = node->next_sibling())
    {
        if (node->name_size() == name.size() && std::memcmp(node->name(), name.data(), name.size()) == 0)
            return std::string(node->value());
    }
    return std::string();
}
