#pragma once

#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

// The plug-in's settings from "config.xml": one top-level element per key, no root element.
// Parsed once, in place; lookups never change it.
class Config
{
public:
    // The argument is the creator's platform data and is not used. A malformed text, or one whose
    // elements nest deeper than XmlNesting allows, throws rapidxml::parse_error out of the
    // constructor; a missing file gives an empty document.
    explicit Config(void* platformData);

    Config(Config const&) = delete;
    Config& operator=(Config const&) = delete;

    // The first run of character data of the first top-level element named exactly `key`, with
    // entities decoded and white space kept; the empty text when there is no such element.
    std::string GetString(std::wstring const& key) const;

private:
    rapidxml::xml_document<char> m_Document;
    // The whole text with a terminating NUL. The document's names and values point into it, so
    // it lives exactly as long as the document.
    std::vector<char> m_Text;
};
