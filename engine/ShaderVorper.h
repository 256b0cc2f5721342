#pragma once

#include <string>

// Textual rewrites applied to every fragment source before it is compiled. They adapt the author's
// GLSL to the engine's pixel layout (texels arrive as alpha, red, green, blue) without parsing it:
// identifiers are found by the characters just before and after them, and text inside comments is
// never taken for code.
//
// Text put in front of the author's code (the helper functions here, the prelude of the compile
// step) goes after the leading #version and #extension lines, which GLSL wants before anything
// else, and is followed by a #line directive, so that compile errors name the author's lines.
class ShaderVorper
{
public:
    // Renames the entry point to repl_main and appends a main that writes the colour as argb.
    static std::string addOutputSwizzle(std::string const& source);

    // Routes texture2D calls through a helper that reorders the texel by SWIZZLE.
    static std::string addTextureFlip(std::string const& source);

    // The same for texture2DLod.
    static std::string addTextureLodFlip(std::string const& source);

    // Looks textureCube directions up in an equirectangular 2D panorama and declares samplerCube
    // uniforms as sampler2D.
    static std::string replaceCubemaps(std::string const& source);

    // Where text in front of the author's code goes: just after the leading #version and
    // #extension lines (and the blank and comment lines among them), or 0 when there are none.
    static std::string::size_type headerEnd(std::string const& source);

    // The source with `text` (whole lines) inserted at headerEnd, followed by a #line directive that
    // gives the next line of the source its own number again.
    static std::string insertAfterHeader(std::string const& source, std::string const& text);
};
