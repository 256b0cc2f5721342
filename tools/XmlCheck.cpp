#include "tools/XmlCheck.h"

#include <cstring>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "engine/XmlNesting.h"

namespace XmlCheck
{

namespace
{

std::string At(const std::string& text, std::size_t offset, const std::string& what)
{
    int line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            ++line;
            column = 1;
        }
        else
        {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
}

bool StartsWith(const std::string& text, std::size_t at, const char* prefix)
{
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// The first '&' in character data or attribute values that starts no entity XML defines without
// a document type: a parser that decodes only what it knows keeps the others as written.
std::string BareAmpersand(const std::string& text)
{
    // Markup whose content is not parsed for references, and where it ends.
    const char* const skipped[][2] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!DOCTYPE", ">"}};
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        bool skip = false;
        for (const auto& markup : skipped)
            if (StartsWith(text, i, markup[0]))
            {
                const std::size_t end = text.find(markup[1], i + std::strlen(markup[0]));
                // Unclosed markup is the parser's to report.
                if (end == std::string::npos)
                    return std::string();
                i = end + std::strlen(markup[1]) - 1;
                skip = true;
                break;
            }
        if (skip || text[i] != '&')
            continue;
        const std::size_t semicolon = text.find(';', i);
        const std::string name = semicolon == std::string::npos ? std::string() : text.substr(i + 1, semicolon - i - 1);
        bool known = name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
        if (!known && name.size() > 1 && name[0] == '#')
        {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            known = !digits.empty() &&
                    digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos;
        }
        if (!known)
            return At(text, i,
                      name.empty() || name.find_first_of(" \t\r\n<&") != std::string::npos
                          ? "a bare '&' (write &amp; for an ampersand)"
                          : "unknown entity &" + name + "; (write &amp; for an ampersand)");
    }
    return std::string();
}

} // namespace

std::string Problem(const std::string& text, Rules rules)
{
    // RapidXml parses in place and needs the terminating NUL.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    // The module refuses such a text before parsing it, and so does every tool that reads it.
    if (char const* deep = XmlNesting::TooDeep(buffer.data()))
        return At(text, std::size_t(deep - buffer.data()), XmlNesting::kTooDeep);
    rapidxml::xml_document<char> document;
    try
    {
        if (rules == Rules::Strict)
            document.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
        else
            document.parse<0>(buffer.data());
    }
    catch (const rapidxml::parse_error& e)
    {
        // The parser reads ahead of what it writes back, so the place it stopped is the same
        // offset in the text as given.
        return At(text, std::size_t(e.where<char>() - buffer.data()), e.what());
    }
    return rules == Rules::Strict ? BareAmpersand(text) : std::string();
}

} // namespace XmlCheck
