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
    // Type in a declaration: anything that cannot end an identifier before, "." or whitespace
    // directly after.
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
        return q < source.size() && (source[q] == '.' || IsBlank(source[q]));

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
// the compiler's preprocessor treats it. Line feeds inside block comments become blanks too, so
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
        // A line comment ends before its line feed; an unterminated block comment at the end.
        bool const line = text[i + 1] == '/';
        std::string::size_type end = text.find(line ? "\n" : "*/", i + 2);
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
    return ShaderVorper::insertAfterHeader(text, helper + "\n");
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

// The number to write in "#line" so that the next line gets `next`. Before GLSL 3.30 the directive
// names the line before the next one; from 3.30 on, and in every version of GLSL ES, the next one.
long LineDirectiveNumber(std::string const& headerCode, long next)
{
    std::string::size_type p = 0;
    while ((p = headerCode.find('#', p)) != std::string::npos)
    {
        if (DirectiveAt(headerCode, p) == "version")
        {
            std::string::size_type const number = headerCode.find("version", p) + 7;
            char* end = nullptr;
            long const version = std::strtol(headerCode.c_str() + number, &end, 10);
            std::string::size_type q = std::string::size_type(end - headerCode.c_str());
            while (q < headerCode.size() && (headerCode[q] == ' ' || headerCode[q] == '\t'))
                ++q;
            bool const es = version == 100 || headerCode.compare(q, 2, "es") == 0;
            return es || version >= 330 ? next : next - 1;
        }
        ++p;
    }
    // Without #version the shader is GLSL 1.10.
    return next - 1;
}

} // namespace

std::string::size_type ShaderVorper::headerEnd(std::string const& source)
{
    std::string const code = CodeOf(source);
    std::string::size_type end = 0;
    std::string::size_type p = 0;
    for (;;)
    {
        while (p < code.size() && IsBlank(code[p]))
            ++p;
        std::string const directive = DirectiveAt(code, p);
        if (directive != "version" && directive != "extension")
            return end;
        std::string::size_type const lineEnd = code.find('\n', p);
        if (lineEnd == std::string::npos)
            return code.size();
        end = lineEnd + 1;
        p = end;
    }
}

std::string ShaderVorper::insertAfterHeader(std::string const& source, std::string const& text)
{
    std::string::size_type const end = headerEnd(source);
    std::string header = source.substr(0, end);
    long next = 1;
    for (char c : header)
        next += c == '\n' ? 1 : 0;
    // A directive on the last line of a source without a final line feed ends before the insert.
    if (!header.empty() && header.back() != '\n')
    {
        header += '\n';
        ++next;
    }
    std::string const line = "#line " + std::to_string(LineDirectiveNumber(CodeOf(header), next)) + "\n";
    return header + text + line + source.substr(end);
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

std::string ShaderVorper::addTextureFlip(std::string const& source)
{
    return RouteCalls(source, "texture2D",
                      "vec4 repl_texture2D(sampler2D a,vec2 b) { return texture2D(a,b).SWIZZLE; }");
}

std::string ShaderVorper::addTextureLodFlip(std::string const& source)
{
    return RouteCalls(source, "texture2DLod",
                      "vec4 repl_texture2DLod(sampler2D a,vec2 b,float c) { return texture2DLod(a,b,c).SWIZZLE; }");
}

std::string ShaderVorper::replaceCubemaps(std::string const& source)
{
    return RouteCalls(source, "textureCube",
                      "vec4 repl_textureCube(sampler2D a,vec3 b) { vec2 uv = vec2( (atan( b.x, b.z ) + "
                      "3.141526f)/6.283052f, acos(b.y)/3.141526f ); return texture2D(a,uv).SWIZZLE; }",
                      "samplerCube");
}
