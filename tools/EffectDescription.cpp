/*
 * Parses an effect's description text, dispatching each line through a map of per-key handlers
 * that validate the value and store it in the effect or the description. The values of version,
 * out-flags and out-flags2 may be the word config, which takes the number from the given
 * ConfigNumbers. Every failure becomes a std::runtime_error prefixed with the source and line, and
 * each key must appear exactly once. forWindows and forMac then copy the effect and add their
 * platform's entry points.
 */
#include "tools/EffectDescription.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

namespace
{

std::string Trimmed(const std::string& text)
{
    // Trimming CR as well means a file with CRLF endings reads the same as one with LF endings.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool Printable(const std::string& text)
{
    // High bytes are refused whether char is signed or not, since they compare either as negative
    // or as above 0x7E.
    for (char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return !text.empty();
}

std::string Text(const std::string& value)
{
    if (!Printable(value))
        throw std::runtime_error("takes printable ASCII text");
    // 255 is the most a Pascal string's length byte can hold.
    if (value.size() > 255)
        throw std::runtime_error("takes at most 255 characters");
    return value;
}

uint32_t FourCharacters(const std::string& value)
{
    if (value.size() != 4 || !Printable(value))
        throw std::runtime_error("takes a code of four printable characters, not \"" + value + "\"");
    return pipl::Code({value[0], value[1], value[2], value[3], '\0'});
}

uint32_t Number(const std::string& value, uint32_t max)
{
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts decimal, 0x hexadecimal and, after a leading 0, octal, so "0x10" and "020"
    // both give 16.
    const unsigned long long number = std::strtoull(value.c_str(), &end, 0);
    // Signs are refused because strtoull would turn "-1" into a huge value instead of failing. A
    // nonzero *end means trailing text, as in "12x".
    if (value.empty() || value[0] == '-' || value[0] == '+' || *end != '\0' || errno == ERANGE || number > max)
        throw std::runtime_error("takes a number from 0 to " + std::to_string(max) + ", not \"" + value + "\"");
    return uint32_t(number);
}

pipl::VersionPair Pair(const std::string& value)
{
    const std::size_t dot = value.find('.');
    // Only digits and exactly one dot with digits on both sides pass. "2.0" reads as {2, 0}, while
    // "2.", ".1" and "1.2.3" throw.
    if (dot == std::string::npos || dot == 0 || dot + 1 == value.size() ||
        value.find_first_not_of("0123456789.") != std::string::npos || value.find('.', dot + 1) != std::string::npos)
        throw std::runtime_error("takes MAJOR.MINOR, not \"" + value + "\"");
    const uint32_t major = Number(value.substr(0, dot), 0xFFFF);
    const uint32_t minor = Number(value.substr(dot + 1), 0xFFFF);
    return {uint16_t(major), uint16_t(minor)};
}

bool IsIdentifier(const std::string& text)
{
    if (text.empty() || (text[0] >= '0' && text[0] <= '9'))
        return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

} // namespace

EffectDescription EffectDescription::Read(const std::string& text, const std::string& source,
                                          const ConfigNumbers* config)
{
    EffectDescription d;
    pipl::Effect& e = d.m_Effect;
    auto fromConfig = [&](const std::string& value, uint32_t (ConfigNumbers::*read)() const,
                          const std::function<uint32_t(const std::string&)>& otherwise)
    {
        if (value != "config")
            return otherwise(value);
        if (!config)
            throw std::runtime_error("comes from config.xml, and no config.xml was given");
        return (config->*read)();
    };
    const std::map<std::string, std::function<void(const std::string&)>> keys = {
        {"kind", [&](const std::string& v) { e.m_Kind = FourCharacters(v); }},
        {"name", [&](const std::string& v) { e.m_Name = Text(v); }},
        {"category", [&](const std::string& v) { e.m_Category = Text(v); }},
        {"entry-point",
         [&](const std::string& v)
         {
             if (!IsIdentifier(v))
                 throw std::runtime_error("takes the name of an exported C function, not \"" + v + "\"");
             d.m_EntryPoint = v;
         }},
        {"pipl-version", [&](const std::string& v) { e.m_PiPLVersion = Pair(v); }},
        {"api-version", [&](const std::string& v) { e.m_ApiVersion = Pair(v); }},
        {"version",
         [&](const std::string& v)
         {
             e.m_Version = fromConfig(v, &ConfigNumbers::hostVersion,
                                      [](const std::string& value)
                                      {
                                          // A literal version has build and stage 0, so "1.2"
                                          // gives the same word that config.xml would give with
                                          // MAJOR 1, MINOR 2 and zero for BUILD and STAGE.
                                          const pipl::VersionPair pair = Pair(value);
                                          ConfigNumbers numbers;
                                          numbers.m_Major = pair.m_Major;
                                          numbers.m_Minor = pair.m_Minor;
                                          return numbers.hostVersion();
                                      });
         }},
        {"info", [&](const std::string& v) { e.m_Info = uint16_t(Number(v, 0xFFFF)); }},
        {"out-flags",
         [&](const std::string& v) {
             e.m_OutFlags =
                 fromConfig(v, &ConfigNumbers::outFlags, [](const std::string& n) { return Number(n, ~0u); });
         }},
        {"out-flags2",
         [&](const std::string& v) {
             e.m_OutFlags2 =
                 fromConfig(v, &ConfigNumbers::outFlags2, [](const std::string& n) { return Number(n, ~0u); });
         }},
        {"match-name", [&](const std::string& v) { e.m_MatchName = Text(v); }},
        {"reserved-info", [&](const std::string& v) { e.m_ReservedInfo = Number(v, ~0u); }},
        {"bundle-identifier", [&](const std::string& v) { d.m_BundleIdentifier = Text(v); }},
        {"creator", [&](const std::string& v) { d.m_Creator = FourCharacters(v); }},
    };

    std::map<std::string, int> seen;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        const std::string where = source + ":" + std::to_string(number) + ": ";
        // Everything after the first # is dropped, even inside a value, so no value can contain #.
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        const std::size_t space = line.find_first_of(" \t");
        const std::string key = line.substr(0, space);
        // A key with nothing after it gets an empty value, which every handler rejects.
        const std::string value = space == std::string::npos ? std::string() : Trimmed(line.substr(space));
        auto handler = keys.find(key);
        if (handler == keys.end())
            throw std::runtime_error(where + "unknown key \"" + key + "\"");
        // Only the first line of each key is kept in seen, so the error can name where the key was
        // first given.
        if (seen.count(key))
            throw std::runtime_error(where + key + " is given again (first on line " + std::to_string(seen[key]) + ")");
        seen[key] = number;
        try
        {
            handler->second(value);
        }
        catch (const std::runtime_error& error)
        {
            // Handler messages start with a verb, so the result reads like "desc.txt:3: kind takes
            // a code of four printable characters, not ...".
            throw std::runtime_error(where + key + " " + error.what());
        }
    }
    // Keys are checked in the map's alphabetical order, so only the first missing one is named.
    for (const auto& key : keys)
        if (!seen.count(key.first))
            throw std::runtime_error(source + ": no " + key.first + " is given");
    return d;
}

pipl::Effect EffectDescription::forWindows() const
{
    pipl::Effect effect = m_Effect;
    // The stored effect carries no entry points; each platform's copy gets its own, all naming the
    // one function.
    effect.m_EntryPoints = {{pipl::kEntryPointWin64, m_EntryPoint}};
    return effect;
}

pipl::Effect EffectDescription::forMac() const
{
    pipl::Effect effect = m_Effect;
    effect.m_EntryPoints = {{pipl::kEntryPointMacIntel64, m_EntryPoint}, {pipl::kEntryPointMacArm64, m_EntryPoint}};
    return effect;
}
