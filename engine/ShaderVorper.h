#pragma once

#include <string>

// Textual rewrites applied to every fragment source before it is compiled. They adapt the author's
// GLSL to the engine's pixel layout (texels arrive as alpha, red, green, blue) without parsing it:
// identifiers are found by the characters just before and after them.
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
};
