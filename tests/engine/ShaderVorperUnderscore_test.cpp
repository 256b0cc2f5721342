// A searched name directly after "_" is the end of a longer identifier: no pass rewrites it, and
// each pass still finds the calls around it and comes to an end.

#include "engine/ShaderVorper.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(ShaderVorperUnderscore, NameAfterUnderscoreIsLeftAndThePassEnds)
{
    std::string const tex = "vec4 repl_texture2D(sampler2D a,vec2 b) { return texture2D(a,b).SWIZZLE; }\n";
    struct Case
    {
        char const* what;
        std::string (*rewrite)(std::string const&);
        std::string source;
        std::string expected;
    } const cases[] = {
        {"entry point", &ShaderVorper::addOutputSwizzle, "void my_main() {}", "void my_main() {}"},
        {"texture2D", &ShaderVorper::addTextureFlip, "c = my_texture2D(s,uv);", "c = my_texture2D(s,uv);"},
        {"texture2D between calls that are rewritten", &ShaderVorper::addTextureFlip,
         "a = texture2D(s,p) + my_texture2D(s,p) + texture2D(s,p);",
         tex + "a = repl_texture2D(s,p) + my_texture2D(s,p) + repl_texture2D(s,p);"},
        {"texture2DLod", &ShaderVorper::addTextureLodFlip, "c = my_texture2DLod(s,uv,1.);",
         "c = my_texture2DLod(s,uv,1.);"},
        {"textureCube and samplerCube", &ShaderVorper::replaceCubemaps,
         "uniform my_samplerCube e;\nc = my_textureCube(e,d);", "uniform my_samplerCube e;\nc = my_textureCube(e,d);"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.rewrite(c.source), c.expected) << c.what;
}

} // namespace
