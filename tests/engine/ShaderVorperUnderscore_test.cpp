// A searched name directly after "_" is the end of a longer identifier: no pass rewrites it, and
// each pass still finds the calls around it and comes to an end.

#include "engine/ShaderVorper.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(ShaderVorperUnderscore, NameAfterUnderscoreIsLeftAndThePassEnds)
{
    struct Case
    {
        char const* what;
        std::string (*rewrite)(std::string const&);
        std::string source;
    } const untouched[] = {
        {"entry point", &ShaderVorper::addOutputSwizzle, "void my_main() {}"},
        {"texture2D", &ShaderVorper::addTextureFlip, "c = my_texture2D(s,uv);"},
        {"texture2DLod", &ShaderVorper::addTextureLodFlip, "c = my_texture2DLod(s,uv,1.);"},
        {"textureCube and samplerCube", &ShaderVorper::replaceCubemaps,
         "uniform my_samplerCube e;\nc = my_textureCube(e,d);"},
    };
    for (auto const& c : untouched)
        EXPECT_EQ(c.rewrite(c.source), c.source) << c.what;

    // Between two calls that are rewritten: only those two are reordered.
    EXPECT_EQ(ShaderVorper::addTextureFlip("a = texture2D(s,p) + my_texture2D(s,p) + texture2D(s,p);"),
              "a = texture2D(s,p).SWIZZLE + my_texture2D(s,p) + texture2D(s,p).SWIZZLE;");
}

} // namespace
