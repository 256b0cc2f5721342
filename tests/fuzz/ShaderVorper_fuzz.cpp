// The refusal check and the GLSL rewrites, on any text, alone and chained in the order the shader applies them.

#include "engine/ShaderVorper.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const source(reinterpret_cast<char const*>(data), size);
    ShaderVorper::refusal(source);
    ShaderVorper::addOutputSwizzle(source);
    ShaderVorper::addTextureFlip(source);
    ShaderVorper::addTextureLodFlip(source);
    ShaderVorper::replaceCubemaps(source);
    ShaderVorper::matchPrecision(ShaderVorper::replaceCubemaps(
        ShaderVorper::addTextureLodFlip(ShaderVorper::addTextureFlip(ShaderVorper::addOutputSwizzle(source)))));
    ShaderVorper::insertAfterVersion(source, "#define A 1\n");
    return 0;
}
