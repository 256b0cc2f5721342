#include "engine/ShaderVorper.h"

#include <cstdint>
#include <cstdlib>

namespace
{

enum FindMode
{
    // Entry point: whitespace before, optional whitespace and "(" after.
    Entry = 0,
    // Call inside an expression: anything that cannot end an identifier before, optional
    // whitespace and "(" after.
    Call = 1,
    // Type in a declaration: anything that cannot end an identifier before, and directly after it
    // "." or whitespace, or "," or ")" when a parameter goes without a name.
    TypeName = 2,
};

// The C locale's whitespace class, without locale lookups; bytes above 0x7F are never whitespace.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A letter, digit or "_" continues an identifier, and "." makes it a field or swizzle; any other
// character (an operator, a comma, "?", ":", "[", whitespace...) can stand before a call.
bool EndsIdentifier(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// The length of the line end at i, 0 when there is none: GLSL ends a line with a carriage return, a
// line feed, or either pair of them, and a pair is one line end.
std::string::size_type LineEndAt(std::string const& text, std::string::size_type i)
{
    if (i >= text.size() || (text[i] != '\n' && text[i] != '\r'))
        return 0;
    bool const pair = i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') && text[i + 1] != text[i];
    return pair ? 2 : 1;
}

// Where the line that holds i ends (the position of its line end), or the length of the text.
std::string::size_type LineEndFrom(std::string const& text, std::string::size_type i)
{
    std::string::size_type const end = text.find_first_of("\r\n", i);
    return end == std::string::npos ? text.size() : end;
}

// The number of line ends in the text, counted as the compiler counts them.
long LineEnds(std::string const& text)
{
    long count = 0;
    for (std::string::size_type i = LineEndFrom(text, 0); i < text.size(); i = LineEndFrom(text, i))
    {
        i += LineEndAt(text, i);
        ++count;
    }
    return count;
}

bool Qualifies(std::string const& source, std::string::size_type p, std::string::size_type length, int mode)
{
    // Nothing precedes position 0, so it is never a separate identifier we can vouch for.
    if (p == 0)
        return false;

    char const before = source[p - 1];
    bool const beforeOk = mode == Entry ? IsBlank(before) : !EndsIdentifier(before);
    if (!beforeOk)
        return false;

    std::string::size_type q = p + length;
    if (mode == TypeName)
        return q < source.size() && (source[q] == '.' || source[q] == ',' || source[q] == ')' || IsBlank(source[q]));

    while (q < source.size() && IsBlank(source[q]))
        ++q;
    return q < source.size() && source[q] == '(';
}

std::string::size_type findRoutine(std::string const& source, std::string const& name, int mode, uint64_t start)
{
    if (start > source.size())
        return std::string::npos;

    std::string::size_type p = source.find(name, std::string::size_type(start));
    while (p != std::string::npos)
    {
        if (Qualifies(source, p, name.size(), mode))
            return p;
        p = source.find(name, p + 1);
    }
    return std::string::npos;
}

// The text with every comment turned into blanks, position for position: searches run on it, so
// that a name in a comment is never found and a comment next to a name counts as whitespace, as
// the compiler's preprocessor treats it. Line ends inside block comments become blanks too, so
// that the lines left are the lines the preprocessor sees.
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
        code.replace(i, end - i, end - i, ' ');
        i = end;
    }
    return code;
}

// Renames every qualifying occurrence of name in place, in the text and in its code view alike;
// true when there was at least one. Each search starts one past the previous hit, i.e. inside the
// inserted name, where the "_" before the old name keeps it from matching again.
bool RenameAll(std::string& text, std::string& code, std::string const& name, std::string const& replacement, int mode)
{
    bool hit = false;
    std::string::size_type p = 0;
    while ((p = findRoutine(code, name, mode, uint64_t(p) + 1)) != std::string::npos)
    {
        text.replace(p, name.size(), replacement);
        code.replace(p, name.size(), replacement);
        hit = true;
    }
    return hit;
}

// The name of the directive at p ("#", optional blanks, a name), or empty when p holds none.
std::string DirectiveAt(std::string const& code, std::string::size_type p)
{
    if (p >= code.size() || code[p] != '#')
        return std::string();
    ++p;
    while (p < code.size() && (code[p] == ' ' || code[p] == '\t'))
        ++p;
    std::string::size_type const start = p;
    while (p < code.size() && EndsIdentifier(code[p]) && code[p] != '.')
        ++p;
    return code.substr(start, p - start);
}

// The version a #version directive among the header's lines declares; without one the shader is
// GLSL 1.10.
ShaderVorper::Version VersionOf(std::string const& headerCode)
{
    std::string::size_type p = 0;
    while ((p = headerCode.find('#', p)) != std::string::npos)
    {
        if (DirectiveAt(headerCode, p) == "version")
        {
            std::string::size_type const number = headerCode.find("version", p) + 7;
            char* end = nullptr;
            ShaderVorper::Version version;
            version.m_Number = std::strtol(headerCode.c_str() + number, &end, 10);
            std::string::size_type q = std::string::size_type(end - headerCode.c_str());
            while (q < headerCode.size() && (headerCode[q] == ' ' || headerCode[q] == '\t'))
                ++q;
            version.m_Es = version.m_Number == 100 || headerCode.compare(q, 2, "es") == 0;
            return version;
        }
        ++p;
    }
    return ShaderVorper::Version();
}

// The number to write in "#line" so that the next line gets `next`. Before GLSL 3.30 the directive
// names the line before the next one; from 3.30 on, and in every version of GLSL ES, the next one.
long LineDirectiveNumber(std::string const& headerCode, long next)
{
    ShaderVorper::Version const version = VersionOf(headerCode);
    return version.m_Es || version.m_Number >= 330 ? next : next - 1;
}

// A helper's text for the shader's language. "$" stands where GLSL ES wants a precision: there a
// float type declared without one takes the default precision, which the author's code sets, if at
// all, after the helpers; and the author's default must stay as it is for the author's own code.
std::string ForLanguage(std::string const& helper, std::string const& source)
{
    bool const es = ShaderVorper::versionOf(source).m_Es;
    std::string text;
    for (char c : helper)
        text += c == '$' ? std::string(es ? "highp " : "") : std::string(1, c);
    return text;
}

std::string RouteCalls(std::string const& source, std::string const& name, std::string const& helper,
                       std::string const& declaration = std::string())
{
    std::string text = source;
    std::string code = CodeOf(source);
    bool const called = RenameAll(text, code, name, "repl_" + name, Call);
    if (!declaration.empty())
        RenameAll(text, code, declaration, "sampler2D", TypeName);
    if (!called)
        return text;
    return ShaderVorper::insertAfterHeader(text, ForLanguage(helper, text) + "\n");
}

bool OpensConditional(std::string const& directive)
{
    return directive == "if" || directive == "ifdef" || directive == "ifndef";
}

} // namespace

ShaderVorper::Version ShaderVorper::versionOf(std::string const& source)
{
    return VersionOf(CodeOf(source.substr(0, headerEnd(source))));
}

std::string::size_type ShaderVorper::headerEnd(std::string const& source)
{
    std::string const code = CodeOf(source);
    std::string::size_type end = 0;
    // An #extension (or the #version) read, whose conditional block has not closed yet.
    bool pending = false;
    bool directives = false;
    int depth = 0;
    for (std::string::size_type p = 0; p < code.size();)
    {
        std::string::size_type const lineEnd = LineEndFrom(code, p);
        std::string::size_type const next = lineEnd + LineEndAt(code, lineEnd);
        std::string::size_type first = p;
        while (first < lineEnd && IsBlank(code[first]))
            ++first;
        if (first < lineEnd && code[first] != '#')
        {
            // Code in a conditional block may be skipped by the preprocessor (a precision statement
            // under GL_ES, say); code outside one is what any directive after it must follow.
            if (depth == 0)
                break;
        }
        else if (first < lineEnd)
        {
            std::string const directive = DirectiveAt(code, first);
            if (OpensConditional(directive))
                ++depth;
            else if (directive == "endif" && depth > 0)
                --depth;
            else if (directive == "extension" || (directive == "version" && !directives))
                pending = true;
            directives = true;
        }
        // Text goes in only where no conditional block is open, so that it is always compiled.
        if (pending && depth == 0)
        {
            end = next;
            pending = false;
        }
        p = next;
    }
    return end;
}

std::string ShaderVorper::insertAfterHeader(std::string const& source, std::string const& text)
{
    std::string::size_type const end = headerEnd(source);
    std::string header = source.substr(0, end);
    long next = 1 + LineEnds(header);
    // A directive on the last line of a source without a final line end ends before the insert.
    if (!header.empty() && LineEndAt(header, header.size() - 1) == 0)
    {
        header += '\n';
        ++next;
    }
    // A line feed just before a carriage return would make one line end of the two, and the author's
    // line after it would lose its number.
    std::string const rest = source.substr(end);
    char const* const lineEnd = !rest.empty() && rest[0] == '\r' ? "\r\n" : "\n";
    std::string const line = "#line " + std::to_string(LineDirectiveNumber(CodeOf(header), next)) + lineEnd;
    return header + text + line + rest;
}

std::string ShaderVorper::addOutputSwizzle(std::string const& source)
{
    std::string text = source;
    std::string::size_type const p = findRoutine(CodeOf(source), "main", Entry, 0);
    if (p == std::string::npos)
        return text;

    text.replace(p, 4, "repl_main");
    text += "\nvoid main() { repl_main(); gl_FragColor = gl_FragColor.argb; }";
    return text;
}

// Each lookup helper comes with the overload that takes a level-of-detail bias, which the author's
// fragment shader may pass as a third argument.
std::string ShaderVorper::addTextureFlip(std::string const& source)
{
    return RouteCalls(source, "texture2D",
                      "$vec4 repl_texture2D(sampler2D a,$vec2 b) { return texture2D(a,b).SWIZZLE; } "
                      "$vec4 repl_texture2D(sampler2D a,$vec2 b,$float c) { return texture2D(a,b,c).SWIZZLE; }");
}

std::string ShaderVorper::addTextureLodFlip(std::string const& source)
{
    return RouteCalls(source, "texture2DLod",
                      "$vec4 repl_texture2DLod(sampler2D a,$vec2 b,$float c) { return texture2DLod(a,b,c).SWIZZLE; }");
}

std::string ShaderVorper::replaceCubemaps(std::string const& source)
{
    // Constants without a suffix: GLSL before 1.30 warns about one, and GLSL ES refuses it.
    std::string const uv = "$vec2 uv = vec2( (atan( b.x, b.z ) + 3.141526)/6.283052, acos(b.y)/3.141526 );";
    return RouteCalls(source, "textureCube",
                      "$vec4 repl_textureCube(sampler2D a,$vec3 b) { " + uv +
                          " return texture2D(a,uv).SWIZZLE; } "
                          "$vec4 repl_textureCube(sampler2D a,$vec3 b,$float c) { " +
                          uv + " return texture2D(a,uv,c).SWIZZLE; }",
                      "samplerCube");
}
