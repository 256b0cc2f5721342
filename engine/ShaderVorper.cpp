#include "engine/ShaderVorper.h"

#include <cstdint>

namespace
{

enum FindMode
{
    // Entry point: whitespace before, optional whitespace and "(" after.
    Entry = 0,
    // Call inside an expression: whitespace or an operator before, optional whitespace and "(" after.
    Call = 1,
    // Type in a declaration: whitespace or an operator before, "." or whitespace directly after.
    TypeName = 2,
};

// The C locale's whitespace class, without locale lookups; bytes above 0x7F are never whitespace.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsOperator(char c)
{
    return c == '(' || c == '*' || c == '+' || c == '-' || c == '/' || c == '=';
}

bool Qualifies(std::string const& source, std::string::size_type p, std::string::size_type length, int mode)
{
    // Nothing precedes position 0, so it is never a separate identifier we can vouch for.
    if (p == 0)
        return false;

    char const before = source[p - 1];
    bool const beforeOk = mode == Entry ? IsBlank(before) : IsBlank(before) || IsOperator(before);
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

// Renames every qualifying occurrence of name in place; true when there was at least one. Each search
// starts one past the previous hit, i.e. inside the inserted name, where the "_" before the old name
// keeps it from matching again.
bool RenameAll(std::string& text, std::string const& name, std::string const& replacement, int mode)
{
    bool hit = false;
    std::string::size_type p = 0;
    while ((p = findRoutine(text, name, mode, uint64_t(p) + 1)) != std::string::npos)
    {
        text.replace(p, name.size(), replacement);
        hit = true;
    }
    return hit;
}

std::string RouteCalls(std::string const& source, std::string const& name, std::string const& helper)
{
    std::string text = source;
    if (!RenameAll(text, name, "repl_" + name, Call))
        return text;
    return helper + "\n" + text;
}

} // namespace

std::string ShaderVorper::addOutputSwizzle(std::string const& source)
{
    std::string text = source;
    std::string::size_type const p = findRoutine(source, "main", Entry, 0);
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
    std::string text = RouteCalls(source, "textureCube",
                                  "vec4 repl_textureCube(sampler2D a,vec3 b) { vec2 uv = vec2( (atan( b.x, b.z ) + "
                                  "3.141526f)/6.283052f, acos(b.y)/3.141526f ); return texture2D(a,uv).SWIZZLE; }");
    RenameAll(text, "samplerCube", "sampler2D", TypeName);
    return text;
}
