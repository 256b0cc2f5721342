/*
 * Reads config.xml's version and flag numbers the way the module does, and records a problem for
 * anything that reads without complaint yet is not what was written. If the module's own parse
 * fails, Read stops at once with every field zero. Otherwise each key is looked up and converted
 * even when it raises a problem. The accessors then fold the fields into the words a PiPL
 * declares.
 */
#include "tools/ConfigNumbers.h"

#include <cstdlib>
#include <cstring>

#include <rapidxml/rapidxml.hpp>

#include "plugin/VersionAndFlags.h"
#include "tools/XmlCheck.h"

namespace
{

bool PlainNumber(const std::string& text)
{
    // Whitespace-only text is not a number. Surrounding whitespace is allowed, so " 12 " passes
    // but "12a" and "-1" fail.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    for (std::size_t i = first; i <= last; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

} // namespace

ConfigNumbers ConfigNumbers::Read(std::string text)
{
    ConfigNumbers numbers;
    const std::string unreadable = XmlCheck::Problem(text, XmlCheck::Rules::Module);
    if (!unreadable.empty())
    {
        numbers.m_Problems.push_back("config.xml does not parse: " + unreadable);
        return numbers;
    }
    // What the module reads without complaint but no author meant: a closing tag that names another
    // element, a bare '&'.
    const std::string malformed = XmlCheck::Problem(text, XmlCheck::Rules::Strict);
    if (!malformed.empty())
        numbers.m_Problems.push_back("config.xml is not well-formed XML: " + malformed);
    rapidxml::xml_document<char> document;
    // The in-place parse needs a terminating NUL. text is a by-value copy, so the caller's string
    // is untouched.
    text.push_back('\0');
    // The module's own parse: in place, flags 0, top-level elements only; it succeeded above.
    document.parse<0>(&text[0]);
    struct Key
    {
        const char* m_Name;
        uint32_t ConfigNumbers::*m_Field;
    };
    const Key keys[] = {{"MAJOR_VERSION", &ConfigNumbers::m_Major}, {"MINOR_VERSION", &ConfigNumbers::m_Minor},
                        {"BUILD_VERSION", &ConfigNumbers::m_Build}, {"STAGE_VERSION", &ConfigNumbers::m_Stage},
                        {"FLAGS", &ConfigNumbers::m_Flags},         {"FLAGS2", &ConfigNumbers::m_Flags2}};
    for (const Key& key : keys)
    {
        const rapidxml::xml_node<char>* node = document.first_node();
        const std::size_t length = std::strlen(key.m_Name);
        // Checking the length first keeps FLAGS from matching FLAGS2. Only top-level siblings are
        // searched, and the first match wins.
        while (node && !(node->name_size() == length && std::memcmp(node->name(), key.m_Name, length) == 0))
            node = node->next_sibling();
        const std::string value = node ? node->value() : "";
        if (!node)
            numbers.m_Problems.push_back(std::string("config.xml has no ") + key.m_Name);
        else if (!PlainNumber(value))
            numbers.m_Problems.push_back(std::string("config.xml's ") + key.m_Name + " \"" + value +
                                         "\" is not a decimal number");
        // atoi runs even after a problem, so an absent key gives 0 and "12abc" gives 12.
        numbers.*key.m_Field = uint32_t(std::atoi(value.c_str()));
    }
    return numbers;
}

uint32_t ConfigNumbers::hostVersion() const
{
    return HostVersion(PackedVersion(m_Major, m_Minor, m_Build, m_Stage));
}

uint32_t ConfigNumbers::outFlags() const
{
    // The kAlwaysOutFlags bits are set whatever FLAGS says.
    return m_Flags | uint32_t(kAlwaysOutFlags);
}

uint32_t ConfigNumbers::outFlags2() const
{
    return m_Flags2;
}
