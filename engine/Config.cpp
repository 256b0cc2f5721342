#include "engine/Config.h"

#include "engine/Utils.h"
#include "engine/XmlNesting.h"

#include <cstring>

Config::Config(void* /*platformData*/)
{
    std::string const text = Utils::ReadWholeTextFile(L"config.xml");
    m_Text.assign(text.begin(), text.end());
    m_Text.push_back('\0');
    // Refused before the parser descends into it: too deep a text would overflow the stack of the
    // host's thread, which may be small.
    if (char const* where = XmlNesting::TooDeep(m_Text.data()))
        throw rapidxml::parse_error(XmlNesting::kTooDeep, const_cast<char*>(where));
    m_Document.parse<0>(m_Text.data());
}

std::string Config::GetString(std::wstring const& key) const
{
    // Keys travel as wide text, element names as bytes; keys are ASCII, so the bytes are their
    // characters.
    std::string const name = Utils::FileSystemBytes(key);
    if (name.empty())
        return std::string();
    for (rapidxml::xml_node<char> const* node = m_Document.first_node(); node; node = node->next_sibling())
    {
        if (node->name_size() == name.size() && std::memcmp(node->name(), name.data(), name.size()) == 0)
            return std::string(node->value());
    }
    return std::string();
}
