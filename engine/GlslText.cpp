/*
 * Scans GLSL text by position: line ends of any style, logical lines joined by continuations,
 * comments blanked in place, directive names and identifiers. LineEndAt and LineEndFrom underlie
 * LogicalLineEndFrom, which LogicalLines and NextLineFrom build on. Positions in CodeOf's result
 * match the original text, so the lines and names found on it index both.
 */
#include "engine/GlslText.h"

#include <algorithm>

namespace GlslText
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool EndsIdentifier(char c)
{
    // "." is included here; callers that read a plain name stop at it themselves.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

std::string::size_type LineEndAt(std::string const& text, std::string::size_type i)
{
    if (i >= text.size() || (text[i] != '\n' && text[i] != '\r'))
        return 0;
    // A carriage return with a line feed, in either order, is one line end, but two line feeds are
    // two.
    bool const pair = i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != text[i];
    return pair ? 2 : 1;
}

std::string::size_type LineEndFrom(std::string const& text, std::string::size_type i)
{
    std::string::size_type const end = text.find_first_of("\r\n", i);
    return end == std::string::npos ? text.size() : end;
}

std::string::size_type LogicalLineEndFrom(std::string const& text, std::string::size_type i)
{
    std::string::size_type end = LineEndFrom(text, i);
    // A backslash just before the line end continues the line, and end > i ignores one before the
    // start. For example, "a", backslash, line feed, "b", line feed, read from 0, ends at 4.
    while (end > i && end < text.size() && text[end - 1] == '\\')
        end = LineEndFrom(text, end + LineEndAt(text, end));
    return end;
}

std::string::size_type NextLineFrom(std::string const& text, std::string::size_type i)
{
    std::string::size_type const end = LogicalLineEndFrom(text, i);
    return end + LineEndAt(text, end);
}

std::string CodeOf(std::string const& text)
{
    std::string code = text;
    std::string::size_type i = 0;
    while (i + 1 < text.size())
    {
        if (text[i] != '/' || (text[i + 1] != '/' && text[i + 1] != '*'))
        {
            ++i;
            continue;
        }
        // A line comment ends before its line end, whichever that is; an unterminated block comment
        // at the end of the text.
        bool const line = text[i + 1] == '/';
        std::string::size_type end = line ? LineEndFrom(text, i + 2) : text.find("*/", i + 2);
        end = end == std::string::npos ? text.size() : end + (line ? 0 : 2);
        // The replacement has the same length, so every later position is unchanged.
        code.replace(i, end - i, end - i, ' ');
        i = end;
    }
    return code;
}

std::string DirectiveAt(std::string const& code, std::string::size_type p)
{
    if (p >= code.size() || code[p] != '#')
        return std::string();
    ++p;
    while (p < code.size() && (code[p] == ' ' || code[p] == '\t'))
        ++p;
    std::string::size_type const start = p;
    // For example, "# define X" gives "define", and a lone "#" gives an empty string.
    while (p < code.size() && EndsIdentifier(code[p]) && code[p] != '.')
        ++p;
    return code.substr(start, p - start);
}

bool OpensConditional(std::string const& directive)
{
    return directive == "if" || directive == "ifdef" || directive == "ifndef";
}

bool IsWordAt(std::string const& code, std::string::size_type p, std::string const& word)
{
    // A "." on either side also rules out a match, so a field or swizzle never counts as the word.
    return code.compare(p, word.size(), word) == 0 && (p == 0 || !EndsIdentifier(code[p - 1])) &&
           (p + word.size() >= code.size() || !EndsIdentifier(code[p + word.size()]));
}

std::string WordBefore(std::string const& code, std::string::size_type end)
{
    while (end > 0 && IsBlank(code[end - 1]))
        --end;
    std::string::size_type start = end;
    // The result is empty when the character before the blanks is not part of a name.
    while (start > 0 && EndsIdentifier(code[start - 1]) && code[start - 1] != '.')
        --start;
    return code.substr(start, end - start);
}

std::vector<LogicalLine> LogicalLines(std::string const& code)
{
    std::vector<LogicalLine> lines;
    for (std::string::size_type p = 0; p < code.size();)
    {
        std::string::size_type const end = LogicalLineEndFrom(code, p);
        std::string::size_type first = p;
        // Blanks may stand before the "#"; a blank line gives a line whose m_Start equals its
        // m_End.
        while (first < end && IsBlank(code[first]) && code[first] != '\n' && code[first] != '\r')
            ++first;
        lines.push_back({p, end, first < end && code[first] == '#'});
        // Text with no final line end still yields its last line, and empty text yields no lines.
        p = end + LineEndAt(code, end);
    }
    return lines;
}

std::size_t LineOf(std::vector<LogicalLine> const& lines, std::string::size_type p)
{
    auto const after =
        std::upper_bound(lines.begin(), lines.end(), p,
                         [](std::string::size_type at, LogicalLine const& line) { return at < line.m_Start; });
    // Returns the last line that starts at or before p; positions before the first line map to 0.
    return after == lines.begin() ? 0 : std::size_t(after - lines.begin() - 1);
}

std::string DefinedName(std::string const& code, LogicalLine const& line, std::string::size_type* at)
{
    if (!line.m_Directive)
        return std::string();
    std::string::size_type const hash = code.find('#', line.m_Start);
    if (DirectiveAt(code, hash) != "define")
        return std::string();
    // The first "define" after the hash is the directive's own name, and `at` is set even when no
    // name follows.
    std::string::size_type const start = code.find_first_not_of(" \t", code.find("define", hash) + 6);
    std::string::size_type end = start;
    while (end < line.m_End && EndsIdentifier(code[end]) && code[end] != '.')
        ++end;
    if (at != nullptr)
        *at = start;
    return start < end ? code.substr(start, end - start) : std::string();
}

} // namespace GlslText
