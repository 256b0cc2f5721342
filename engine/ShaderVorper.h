#pragma once

#include <string>

// Textual rewrites applied to every fragment source before it is compiled. They adapt the author's
// GLSL to the engine's pixel layout (texels arrive as alpha, red, green, blue) without parsing it:
// identifiers are found by the characters just before and after them, and text inside comments is
// never taken for code.
//
// Text put in front of the author's code (the helper functions here, the prelude of the compile
// step) goes after the leading #version and #extension lines, which GLSL wants before anything
// else, and is followed by a #line directive, so that compile errors name the author's lines. A
// carriage return, a line feed and either pair of them each end a line, as they do for the compiler.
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

    // Renames the entry point to repl_main and appends a main that writes the colour as argb.
    static std::string addOutputSwizzle(std::string const& source);

    // Routes texture2D calls, with or without a bias, through a helper that reorders the texel by
    // SWIZZLE. In GLSL ES the helpers name the precision of what they declare.
    static std::string addTextureFlip(std::string const& source);

    // The same for texture2DLod.
    static std::string addTextureLodFlip(std::string const& source);

    // Looks textureCube directions up (with or without a bias) in an equirectangular 2D panorama and
    // declares samplerCube uniforms and parameters as sampler2D.
    static std::string replaceCubemaps(std::string const& source);

    // In GLSL ES a lookup returns its texel at the precision of the sampler, and the author's
    // arithmetic on it runs at that precision: the helpers the passes above wrote are made to return
    // the precision of the samplers their calls pass (the highest of them when these differ, as one
    // function has one return precision). Other languages pass unchanged.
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
