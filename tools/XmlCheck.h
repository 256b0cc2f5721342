#pragma once
// Where the text of "config.xml" stops being what its author meant. The module reads the file
// leniently (a closing tag naming another element, or a bare '&', pass unnoticed), so the build
// tools check it strictly and name the line and column of the first fault; the host names the
// fault that made the module's own reading fail.

#include <string>

namespace XmlCheck
{

enum class Rules
{
    // As the module parses: RapidXml's in-place parse with its default flags.
    Module,
    // Well-formed XML besides: closing tags name the element they close, and every '&' starts one
    // of the five predefined entities or a character reference. Top-level elements may follow one
    // another without a root, as the configuration is written.
    Strict,
};

// Empty when the text passes; otherwise "line L, column C: what is wrong" (both counted from 1,
// columns in bytes).
std::string Problem(const std::string& text, Rules rules);

} // namespace XmlCheck
