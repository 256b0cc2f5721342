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

    // Between two calls that are rewritten: the author's line ends the result (after the helper the
    // pass puts in front) with only those two renamed.
    std::string const rewritten =
        ShaderVorper::addTextureFlip("a = texture2D(s,p) + my_texture2D(s,p) + texture2D(s,p);");
    std::string const line = "\na = repl_texture2D(s,p) + my_texture2D(s,p) + repl_texture2D(s,p);";
    EXPECT_EQ(rewritten.rfind("vec4 repl_texture2D(", 0), 0u) << rewritten;
    ASSERT_GE(rewritten.size(), line.size()) << rewritten;
    EXPECT_EQ(rewritten.substr(rewritten.size() - line.size()), line) << rewritten;
}

} // namespace
