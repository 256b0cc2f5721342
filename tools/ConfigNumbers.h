#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The numbers of "config.xml" that GLOBAL_SETUP answers with, read as the module reads them: the
// first top-level element of each name, its text as a C library integer (an absent key or text
// that is no number reads as 0).
struct ConfigNumbers
{
    uint32_t m_Major = 0;
    uint32_t m_Minor = 0;
    uint32_t m_Build = 0;
    uint32_t m_Stage = 0;
    uint32_t m_Flags = 0;
    uint32_t m_Flags2 = 0;
    // What the module would read without complaint although nobody meant it: a key that is absent,
    // text that is not a plain decimal number, XML that does not parse or is not well-formed (with
    // the line and column of the fault). The build refuses such a
    // configuration rather than declare the zeros it would give.
    std::vector<std::string> m_Problems;

    static ConfigNumbers Read(std::string text);

    // The version word and flags GLOBAL_SETUP answers with outside Premiere Pro.
    uint32_t hostVersion() const;
    uint32_t outFlags() const;
    uint32_t outFlags2() const;
};
