#pragma once

#include <string>

// Textual rewrites applied to every fragment source before it is compiled. They adapt the author's
// GLSL to the engine's pixel layout (texels arrive as alpha, red, green, blue) without parsing it:
// identifiers are found by the characters just before and after them, and text inside comments is
// never taken for code.
//
// 2D lookups are reordered where they stand. Text put in front of the author's code goes after the
// leading #version line (the #define lines of the compile step) or after the leading #version and
// #extension lines (the cube map helpers), which GLSL wants before any code, and is followed by a
// #line directive, so that compile errors name the author's lines. A carriage return, a line feed
// and either pair of them each end a line, as they do for the compiler.
class ShaderVorper
{
public:
    // The language a source is written in, by its #version directive: GLSL 1.10 without one.
    struct Version
    {
        long m_Number = 110;
        bool m_Es = false;
    };
    static Version versionOf(std::string const& source);

    // A shape of the source that the rewrites cannot carry over without changing what it renders,
    // told as the compiler tells an error on the author's line ("0:LINE(COLUMN): error: ...", one
    // line, the first such shape), or empty. Refused: a function of the author's named after a
    // lookup, a cube map lookup other than textureCube, and a lookup whose parentheses the branches
    // of an #if among its arguments close apart from one another.
    static std::string refusal(std::string const& source);

    // Renames the entry point to repl_main and appends a main that writes the colour as argb.
    static std::string addOutputSwizzle(std::string const& source);

    // Reorders the texel of every texture2D call (with or without a bias) by SWIZZLE where the call
    // stands: ".SWIZZLE" follows its closing parenthesis (each of them, when the branches of an #if
    // close the call apart). A macro named after a lookup is a lookup where it is called. Nothing is
    // put in front of the author's code, so the lookup is compiled exactly when the author's call is,
    // keeps the precision of its sampler in GLSL ES and sees the author's own macros, and the
    // author's lines keep their numbers.
    static std::string addTextureFlip(std::string const& source);

    // The same for texture2DLod.
    static std::string addTextureLodFlip(std::string const& source);

    // Routes textureCube calls (with or without a bias) through helpers that look the direction up in
    // an equirectangular 2D panorama, and declares samplerCube uniforms and parameters as sampler2D.
    // In GLSL ES the helpers name the precision of what they declare.
    static std::string replaceCubemaps(std::string const& source);

    // In GLSL ES a lookup returns its texel at the precision of the sampler, and the author's
    // arithmetic on it runs at that precision: the cube map helpers are made to return the precision
    // of the samplers their calls pass (the highest of them when these differ, as one function has
    // one return precision; highp for a sampler whose declaration the name does not lead to). Other
    // languages pass unchanged.
    static std::string matchPrecision(std::string const& source);

    // Where text in front of the author's code goes: just after the #version line and the last
    // #extension line that precede the author's code, or 0 when there are none. Other directives,
    // blank and comment lines may stand among them, and so may code inside conditional blocks, which
    // the preprocessor may skip; text never goes inside a conditional block.
    static std::string::size_type headerEnd(std::string const& source);

    // The source with `text` (whole lines) inserted at headerEnd, followed by a #line directive that
    // gives the next line of the source its own number again (counting the author's #line lines).
    static std::string insertAfterHeader(std::string const& source, std::string const& text);

    // The same just after a leading #version line, or at the start: for #define lines, which every
    // directive of the author must see, #extension lines and conditions included.
    static std::string insertAfterVersion(std::string const& source, std::string const& text);
};
