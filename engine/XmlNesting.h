#pragma once
// How deep a text's elements nest, told before it is parsed. The XML parser descends one call per
// level of elements, so a small file of nested elements can overflow the stack of whatever thread
// reads it (a host's thread may have a small one). The configuration is a flat list of keys; no
// file it is meant to be nests anywhere near the limit.

#include <cstddef>
#include <cstring>

namespace XmlNesting
{

// Deeper than this is refused; a few hundred bytes of stack per level stay far below any thread's.
constexpr std::size_t kMaxDepth = 256;
// The message the refusal gives; the same in the module and in the build tools.
constexpr char kTooDeep[] = "elements nested more than 256 levels deep";

// Where the first element that opens deeper than kMaxDepth starts, or null. The text ends at its
// first NUL, as the parser reads it. Counts as the parser nests: every start tag that is not
// self-closing opens a level, every end tag closes one whatever it names; comments, CDATA,
// processing instructions and declarations nest nothing. Text the parser would refuse anyway is
// counted as far as it goes.
inline char const* TooDeep(char const* text)
{
    std::size_t depth = 0;
    auto skipPast = [](char const* from, char const* end) -> char const*
    {
        char const* found = std::strstr(from, end);
        return found ? found + std::strlen(end) : nullptr;
    };
    for (char const* p = text; p && *p;)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        if (std::strncmp(p, "<!--", 4) == 0)
            p = skipPast(p + 4, "-->");
        else if (std::strncmp(p, "<![CDATA[", 9) == 0)
            p = skipPast(p + 9, "]]>");
        else if (p[1] == '?')
            p = skipPast(p + 2, "?>");
        else if (p[1] == '!')
            p = skipPast(p + 2, ">");
        else if (p[1] == '/')
        {
            if (depth > 0)
                --depth;
            p = skipPast(p + 2, ">");
        }
        else
        {
            char const* const start = p;
            // The start tag's end, past quoted attribute values that may hold '>'.
            char quote = 0;
            for (++p; *p && (quote || *p != '>'); ++p)
                if (quote ? *p == quote : (*p == '"' || *p == '\''))
                    quote = quote ? 0 : *p;
            if (!*p)
                return nullptr;
            if (p[-1] != '/' && ++depth > kMaxDepth)
                return start;
            ++p;
        }
    }
    return nullptr;
}

} // namespace XmlNesting
