// Rare shapes of lookups, run through qx_host in both hosts: a call whose arguments hold conditional
// blocks, macros and functions of the author's named after a lookup, cube lookups in macros and the
// cube lookups the engine cannot carry out. Each shape either renders exactly as the plain GLSL does
// (exit 0, no line), or is refused with one line that names the shader's file and the author's line,
// and the run ends with status 3: never a frame in the wrong channel order.

#include "EffectScenario.h"
#include "HostProcess.h"
#include "PlainRender.h"
#include "ScenarioBundle.h"

#include "host/PngFile.h"
#include "host/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using host::PixelOrder;
using host::World;

constexpr int kWidth = 16;
constexpr int kHeight = 8;

// The input layer as sInput0 and the content's panorama as env.
char const kScript[] =
    "var shader, env;\n"
    "function setup() { shader = QX_initShader(\"shape\"); env = QX_initTexture(\"panorama.png\"); }\n"
    "function draw() {\n"
    "  QX_setShaderParamVal(shader, \"sInput0\", QX_getSequenceTexture(0));\n"
    "  QX_setShaderParamVal(shader, \"env\", env);\n"
    "  QX_renderShader(shader, QX_getSequenceRT(), false);\n"
    "}\n";

World Layer()
{
    World world(kWidth, kHeight, 8, PixelOrder::ARGB);
    long k = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // Opaque: a PNG file holds straight colour, which a colour above its alpha would not keep.
            double argb[4] = {255.0, 0.0, 0.0, 0.0};
            for (int c = 1; c < 4; ++c)
            {
                argb[c] = double((k * 37 + 11) % 256);
                k += 7;
            }
            world.setChannels(x, y, argb);
        }
    return world;
}

World Panorama()
{
    World world(64, 32, 8, PixelOrder::ARGB);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            double const argb[4] = {255.0, double(x * 4), double(y * 8), double((x * y) % 256)};
            world.setChannels(x, y, argb);
        }
    return world;
}

std::string PngBytes(World const& world, std::filesystem::path const& folder)
{
    std::filesystem::path const path = folder / "panorama-source.png";
    std::string error;
    EXPECT_TRUE(host::PngFile::Write(path.string(), world, error)) << error;
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

e2e::PlainImage Plain(World const& world)
{
    e2e::PlainImage image;
    image.m_Width = world.width();
    image.m_Height = world.height();
    image.m_Bits = world.bitsPerChannel();
    for (int y = 0; y < world.height(); ++y)
        for (int x = 0; x < world.width(); ++x)
        {
            double argb[4];
            world.channels(x, y, argb);
            image.m_Rgba.insert(image.m_Rgba.end(), {float(argb[1]), float(argb[2]), float(argb[3]), float(argb[0])});
        }
    return image;
}

// The plain renderer has no cube map of a panorama: it is given the engine's lookup, written here
// as macros, which may stand before the #extension lines, after the #version line.
std::string WithPlainPanorama(std::string const& source)
{
    std::string::size_type const first = source.rfind("#version", 0) == 0 ? source.find('\n') + 1 : 0;
    return source.substr(0, first) +
           "#define samplerCube sampler2D\n"
           "#define textureCube(a, b) texture2D(a, vec2((atan((b).x, (b).z) + 3.141526) / 6.283052, "
           "acos((b).y) / 3.141526))\n" +
           source.substr(first);
}

struct Shape
{
    char const* m_Name;
    std::string m_Source;
    // What the refusal's line says after the file's name, or empty for a shape that renders as the
    // plain GLSL does.
    char const* m_Refusal;
};

Shape const kShapes[] = {
    // The call's parenthesis opens before the #ifdef and each branch closes it.
    {"BranchesCloseTheCall", R"(uniform sampler2D sInput0;
void main()
{
    vec2 st = gl_TexCoord[0].xy;
    gl_FragColor = texture2D(sInput0,
#ifdef FLIP
        vec2(st.x, 1.0 - st.y));
#else
        st);
#endif
}
)",
     ""},
    {"BranchesCloseTheCallTheFirstTaken", R"(#define FLIP
uniform sampler2D sInput0;
void main()
{
    vec2 st = gl_TexCoord[0].xy;
    gl_FragColor = 0.5 * texture2D(sInput0,
#ifdef FLIP
        vec2(st.x, 1.0 - st.y)) + texture2D(sInput0, st.yx) * 0.5;
#elif defined(NEVER)
        st.yx));
#else
        st);
#endif
}
)",
     ""},
    // A block inside the arguments holds a parenthesis that the other way never closes: where the
    // preprocessor surely skips it, the call is reordered as the compiler pairs it; else refused.
    {"StrayParenthesisInASkippedBlock", R"(uniform sampler2D sInput0;
void main()
{
    gl_FragColor = texture2D(sInput0,
#if 0
        flip(
#endif
        gl_TexCoord[0].xy);
}
)",
     ""},
    {"StrayParenthesisInABlockOfACondition", R"(uniform sampler2D sInput0;
void main()
{
    gl_FragColor = texture2D(sInput0,
#ifdef NEVER_DEFINED
        flip(
#endif
        gl_TexCoord[0].xy);
}
)",
     "4: error: texture2D: the branches of an #if"},
    // A macro named after a lookup is the lookup: its body's lookup is not reordered again.
    {"LodMacroNamedTexture2D", R"(#version 120
#extension GL_ARB_shader_texture_lod : enable
#define texture2D(s, p) texture2DLod(s, p, 0.0)
uniform sampler2D sInput0;
void main() { gl_FragColor = texture2D(sInput0, gl_TexCoord[0].xy); }
)",
     ""},
    {"Texture2DMacroNamedTexture2DLod", R"(#version 120
#define texture2DLod(s, p, l) texture2D(s, p)
uniform sampler2D sInput0;
void main() { gl_FragColor = texture2DLod(sInput0, gl_TexCoord[0].xy, 0.0).bgra; }
)",
     ""},
    // A function of the author's named after a lookup: its calls cannot be told from the built-in's.
    {"OverloadThatLooksUp", R"(#version 120
#extension GL_ARB_shader_texture_lod : enable
uniform sampler2D sInput0;
vec4 texture2D(sampler2D s, vec2 p, vec2 d) { return texture2DLod(s, p + d, 0.0); }
void main() { gl_FragColor = texture2D(sInput0, gl_TexCoord[0].xy, vec2(0.0)); }
)",
     "4: error: a function of your own named texture2D"},
    {"OverloadReturningAStruct", R"(struct Texel { vec4 colour; float weight; };
uniform sampler2D sInput0;
Texel texture2D(sampler2D s, vec2 p, float w, float unused)
{
    return Texel(texture2DProj(s, vec3(p, 1.0)), w);
}
void main() { gl_FragColor = texture2D(sInput0, gl_TexCoord[0].xy, 1.0, 0.0).colour; }
)",
     "3: error: a function of your own named texture2D"},
    // A cube lookup in a macro of the extension's block, used after a block the preprocessor skips.
    {"CubeMacroInTheExtensionsBlock", R"(#version 120
#ifdef GL_ARB_shader_texture_lod
#extension GL_ARB_shader_texture_lod : enable
#define SKY(d) textureCube(env, d)
#else
#define SKY(d) textureCube(env, (d).zyx)
#endif
#ifdef GL_ES
precision mediump float;
#endif
uniform samplerCube env;
uniform sampler2D sInput0;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    gl_FragColor = mix(texture2D(sInput0, uv), SKY(normalize(vec3(uv * 2.0 - 1.0, 0.6))), 0.5);
}
)",
     ""},
    // Cube lookups other than textureCube, which the panorama cannot serve.
    {"TextureCubeLod", R"(#version 120
#extension GL_ARB_shader_texture_lod : enable
uniform samplerCube env;
void main()
{
    gl_FragColor = textureCubeLod(env, normalize(vec3(gl_TexCoord[0].xy - 0.5, 0.6)), 0.0);
}
)",
     "6: error: textureCubeLod: "},
    {"TextureCubeGradARB", R"(#version 120
#extension GL_ARB_shader_texture_lod : enable
uniform samplerCube env;
void main()
{
    vec3 d = normalize(vec3(gl_TexCoord[0].xy - 0.5, 0.6));
    gl_FragColor = textureCubeGradARB(env, d, dFdx(d), dFdy(d));
}
)",
     "7: error: textureCubeGradARB: "},
};

struct ShapeCase
{
    Shape m_Shape;
    bool m_PremierePro;
};

std::ostream& operator<<(std::ostream& out, ShapeCase const& c)
{
    return out << c.m_Shape.m_Name << (c.m_PremierePro ? "PremierePro" : "AfterEffects");
}

class ShaderShapes : public testing::TestWithParam<ShapeCase>
{
};

TEST_P(ShaderShapes, RenderAsThePlainGlslOrAreRefusedOnTheAuthorsLine)
{
    Shape const& shape = GetParam().m_Shape;
    World const input = Layer();
    World const panorama = Panorama();
    e2e::ScenarioBundle bundle;
    bundle.setContent({{"config.xml", e2e::Config()},
                       {"fx.js", kScript},
                       {"shape.frag", shape.m_Source},
                       {"panorama.png", PngBytes(panorama, bundle.folder().parent_path())}});
    e2e::HostProcess const run =
        e2e::RunHost(bundle, input, "", GetParam().m_PremierePro ? "--host ppro --bits 8" : "--bits 8", 0);

    // Every shape is valid GLSL: a refusal is the engine's, not the compiler's.
    bool const refused = *shape.m_Refusal != 0;
    bool const cube = shape.m_Source.find("samplerCube") != std::string::npos && !refused;
    e2e::PlainInputs inputs;
    inputs.m_Samplers = {{"sInput0", Plain(input)}, {"env", Plain(panorama)}};
    std::string error;
    e2e::PlainImage const plain =
        e2e::RenderPlain(cube ? WithPlainPanorama(shape.m_Source) : shape.m_Source, kWidth, kHeight, 8, inputs, error);
    ASSERT_EQ(plain.m_Rgba.size(), std::size_t(kWidth * kHeight * 4)) << error;

    if (refused)
    {
        EXPECT_EQ(run.m_Exit, 3) << run.m_Errors;
        EXPECT_EQ(run.linesWith(":"), 1) << run.m_Errors;
        EXPECT_EQ(run.m_Errors.rfind(std::string("shape.frag:") + shape.m_Refusal, 0), 0u) << run.m_Errors;
        return;
    }
    EXPECT_EQ(run.m_Exit, 0) << run.m_Errors;
    EXPECT_EQ(run.m_Errors, "");
    ASSERT_EQ(run.m_Frames.size(), 1u);
    World const& out = run.m_Frames[0];
    ASSERT_EQ(out.width(), kWidth);
    ASSERT_EQ(out.height(), kHeight);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            double argb[4];
            out.channels(x, y, argb);
            double const module[4] = {argb[1], argb[2], argb[3], argb[0]};
            float const* expected = plain.m_Rgba.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            for (int k = 0; k < 4; ++k)
                if (module[k] != expected[k] && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel "
                                  << "rgba"[k] << ": " << module[k] << " through the module, " << expected[k]
                                  << " plain";
        }
    EXPECT_EQ(wrong, 0);
}

std::vector<ShapeCase> Cases()
{
    std::vector<ShapeCase> cases;
    for (Shape const& shape : kShapes)
        for (bool ppro : {false, true})
            cases.push_back({shape, ppro});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BothHosts, ShaderShapes, testing::ValuesIn(Cases()), testing::PrintToStringParamName());

} // namespace
