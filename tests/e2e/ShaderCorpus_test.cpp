// Shaders written the way they are shared elsewhere (transitions, sandbox pieces, versioned and
// extension-using GLSL), each wrapped in one effect script and rendered through the built bundle
// in both hosts at 8 and 32 bits. Each frame must equal, channel for channel, a plain rendering of
// the same GLSL made here without any rewrite: the module's rewrites may neither break valid GLSL
// nor change its colours, whatever order the host keeps its pixels in.

#include "EffectScenario.h"
#include "PlainRender.h"
#include "ScenarioBundle.h"

#include "host/Host.h"
#include "host/PngFile.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::World;

// The frame size of every case: the layers, the rendered output and the plain rendering all use
// it, and the script passes it as the resolution uniform, so gl_FragCoord.xy / resolution spans 0
// to 1 and the AlphaReader shader's step of 1.0 / 32.0 is one texel across.
constexpr int kWidth = 32;
constexpr int kHeight = 16;
// Both values are streamed into the script text with the default stream precision and handed to
// the plain renderer as floats; 0.375 and 7.25 are exact in binary and print as "0.375" and
// "7.25", so both sides see the same number.
constexpr float kProgress = 0.375f;
constexpr float kTime = 7.25f;

// One shader under test: a name that also becomes part of the test's parameter name, and the GLSL
// text written as corpus.frag.
struct CorpusShader
{
    std::string m_Name;
    std::string m_Source;
};

// Each entry is rendered through the module and compared with the plain rendering of its unchanged
// source; the shapes cover comma-separated and nested lookups, #version and #extension lines,
// preprocessor guards, macros, #line, cube maps and lookups with a bias.
CorpusShader const kCorpus[] = {
    {"TransitionWithCommaSeparatedLookups", R"(// Cross-fade with a soft wipe, in the style shared for transitions.
uniform sampler2D from, to;
uniform float progress;

vec4 getFromColor(vec2 uv) { return texture2D(from,uv); }
vec4 getToColor(vec2 uv) { return texture2D(to,uv); }

vec4 transition(vec2 uv)
{
    float edge = smoothstep(progress - 0.1, progress + 0.1, uv.x);
    vec4 wipe = mix(getToColor(uv),getFromColor(uv), edge);
    return 0.5 * wipe + 0.5 * mix(texture2D(from, uv),texture2D(to, uv), progress);
}

void main()
{
    gl_FragColor = transition(gl_TexCoord[0].xy);
}
)"},
    {"Version110NestedAndTernaryLookups", R"(#version 110
uniform sampler2D sInput0;

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec4 base = uv.x < 0.5 ?texture2D(sInput0, uv):texture2D(sInput0, vec2(1.0 - uv.x, uv.y));
    // The texel's own green and red say where to look next.
    vec4 warped = texture2D(sInput0,texture2D(sInput0, uv).gr);
    gl_FragColor = base.a > 0.5 ? vec4(base.rgb, 1.0) : warped;
}
)"},
    {"Version120LuminanceWithCommentsOnMain", R"(#version 120
// Luminance with Rec. 709 weights. The main () below is the only entry point;
/* an older take had void main() { gl_FragColor = vec4(1.0); } here */
uniform sampler2D sInput0;
const vec3 kWeights = vec3(0.2126, 0.7152, 0.0722);

void main ()
{
    vec4 c = texture2D(sInput0, gl_TexCoord[0].st);
    float y = dot(c.rgb, kWeights); // not main (), just a dot
    gl_FragColor = vec4(vec3(y), c.a);
}
)"},
    {"ExtensionAndTextureLod", R"(#version 110
// Level 0 of the layer, looked up explicitly.
#extension GL_ARB_shader_texture_lod : require
uniform sampler2D sInput0;
uniform vec2 resolution;

void main()
{
    vec2 uv = gl_FragCoord.xy / resolution;
    gl_FragColor = texture2DLod(sInput0, uv, 0.0) * vec4(0.5, 1.0, 0.75, 1.0)+texture2DLod(sInput0, uv.yx, 0.0).bgra * 0.25;
}
)"},
    {"AlphaReader", R"(uniform sampler2D sInput0;

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    float a[3];
    a[0] = texture2D(sInput0, uv).a;
    a[1] = texture2D(sInput0, uv + vec2(1.0 / 32.0, 0.0)).a;
    a[2] = a[0] + a[1] > 1.0 &&texture2D(sInput0, uv).r > 0.2 ? 1.0 : 0.0;
    gl_FragColor = vec4(a[0], a[1], a[2], 1.0 - a[0] * 0.5);
}
)"},
    {"CubeMapBesideTheLayer", R"(uniform samplerCube env;
uniform sampler2D sInput0;

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec3 direction = normalize(vec3(uv * 2.0 - 1.0, 0.6));
    vec4 c = texture2D(sInput0, uv);
    gl_FragColor = mix(c,textureCube(env, direction), 0.5);
}
)"},
    {"ClassicSandbox", R"(#ifdef GL_ES
precision mediump float;
#endif

uniform float time;
uniform vec2 resolution;
uniform sampler2D sInput0;

void main( void ) {

	vec2 position = ( gl_FragCoord.xy / resolution.xy );

	float color = 0.0;
	color += sin( position.x * cos( time / 15.0 ) * 80.0 ) + cos( position.y * cos( time / 15.0 ) * 10.0 );
	color += sin( position.y * sin( time / 10.0 ) * 40.0 ) + cos( position.x * sin( time / 25.0 ) * 40.0 );
	vec4 img = texture2D(sInput0, position);
	bool dark = !(img.g > 0.5);
	gl_FragColor = vec4( vec3( color, color * 0.5, sin( color + time / 3.0 ) * 0.75 ) * 0.5 + img.rgb * (dark ? 0.25 : 0.5), img.a );

}
)"},
    {"SandboxTemplateWithDerivatives", R"(#ifdef GL_ES
precision mediump float;
#endif
#extension GL_OES_standard_derivatives : enable

uniform float time;
uniform vec2 resolution;
uniform sampler2D sInput0;

void main( void ) {
	vec2 position = gl_FragCoord.xy / resolution.xy;
	vec4 img = texture2D(sInput0, position);
	float edge = fwidth(img.g) * 4.0;
	gl_FragColor = vec4(img.rgb * (0.5 + 0.5 * sin(time)) + edge, img.a);
}
)"},
    {"GuardedTextureLod", R"(#version 120
#ifdef GL_ARB_shader_texture_lod
#extension GL_ARB_shader_texture_lod : enable
#endif
uniform sampler2D sInput0;

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
#ifdef GL_ARB_shader_texture_lod
    gl_FragColor = texture2DLod(sInput0, uv, 0.0).gbra;
#else
    gl_FragColor = texture2D(sInput0, uv).gbra;
#endif
}
)"},
    {"Es100Sandbox", R"(#version 100
precision mediump float;

uniform sampler2D sInput0;
uniform vec2 resolution;
uniform float time;

void main()
{
    vec2 uv = gl_FragCoord.xy / resolution;
    vec4 c = texture2D(sInput0, uv);
    gl_FragColor = vec4(c.bgr * (0.75 + 0.25 * cos(time)), c.a);
}
)"},
    {"LookupsWithABias", R"(uniform sampler2D sInput0;
uniform samplerCube env;

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    vec3 direction = normalize(vec3(uv * 2.0 - 1.0, 0.6));
    gl_FragColor = mix(texture2D(sInput0, uv, 0.5), textureCube(env, direction, 1.0), 0.25);
}
)"},
    {"UnnamedCubePrototype", R"(uniform samplerCube env;
uniform sampler2D sInput0;

vec4 sky(samplerCube, vec3);

void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    gl_FragColor = 0.5 * (texture2D(sInput0, uv) + sky(env, normalize(vec3(uv - 0.5, 0.8))));
}

vec4 sky(samplerCube map, vec3 direction) { return textureCube(map, direction); }
)"},
    {"StageGuardAroundTheWholeBody", R"(#version 120
#if 1
#extension GL_ARB_shader_texture_lod : enable
uniform sampler2D sInput0;
void main() { gl_FragColor = texture2DLod(sInput0, gl_TexCoord[0].xy, 0.0).gbra; }
#endif
)"},
    {"HelperFunctionBeforeAGuardedExtension", R"(#version 120
#ifndef GL_ES
uniform sampler2D sInput0;
vec4 fetch(vec2 p) { return texture2D(sInput0, p); }
#endif
#ifdef GL_ES
#extension GL_OES_standard_derivatives : enable
#endif
void main() { gl_FragColor = fetch(gl_TexCoord[0].st) * 0.5 + texture2D(sInput0, gl_TexCoord[0].ts) * 0.5; }
)"},
    {"FeatureGuardWithAFallbackBody", R"(#version 120
#ifdef GL_ARB_shader_texture_lod
#extension GL_ARB_shader_texture_lod : enable
uniform sampler2D sInput0;
void main()
{
    vec2 uv = gl_TexCoord[0].xy;
    gl_FragColor = texture2DLod(sInput0, uv, 0.0) * 0.75 + texture2D(sInput0, uv.yx) * 0.25;
}
#else
uniform sampler2D sInput0;
void main() { gl_FragColor = texture2D(sInput0, gl_TexCoord[0].xy).abgr; }
#endif
)"},
    {"ContinuedDefineBeforeTheExtension", R"(#version 120
#define TAP(uv) \
    texture2D(sInput0, uv)
#extension GL_ARB_shader_texture_lod : enable
uniform sampler2D sInput0;
void main() { gl_FragColor = TAP(gl_TexCoord[0].xy) * 0.5 + texture2DLod(sInput0, gl_TexCoord[0].yx, 0.0) * 0.5; }
)"},
    {"LineDirectiveBeforeTheExtension", R"(#version 120
#line 100
#extension GL_ARB_shader_texture_lod : enable
uniform sampler2D sInput0;
void main() { gl_FragColor = texture2D(sInput0, gl_TexCoord[0].xy) * float(__LINE__ - 100) / 4.0; }
)"},
    {"Es100ThreeTapBlur", R"(#version 100
precision mediump float;

uniform sampler2D sInput0;
uniform vec2 resolution;

void main()
{
    vec2 uv = gl_FragCoord.xy / resolution;
    vec2 d = vec2(1.0 / resolution.x, 0.0);
    gl_FragColor = (texture2D(sInput0, uv - d) + texture2D(sInput0, uv) + texture2D(sInput0, uv + d)) / 3.0;
}
)"},
};

// Generated shapes of the kinds above that broke a rewrite which put helpers in front of the code:
// each is compiled and rendered in every line-end style, in both hosts at both depths.
CorpusShader const kEveryWayCorpus[] = {
    {"LodMacroInTheExtensionsBlock", R"(#version 120
#ifdef GL_ARB_shader_texture_lod
#extension GL_ARB_shader_texture_lod : enable
#define TAP(s, p) texture2DLod(s, p, 0.0)
#endif
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D sInput0;
void main() { gl_FragColor = TAP(sInput0, gl_TexCoord[0].st); }
)"},
    {"LodMacroBetweenGuardedFunctions", R"(#version 120
#ifdef GL_ARB_shader_texture_lod
#extension GL_ARB_shader_texture_lod : enable
uniform sampler2D sInput0;
vec4 near(vec2 uv) { return texture2D(sInput0, uv); }
#define TAP(s, p) texture2DLod(s, p, 0.0)
vec4 far(vec2 uv) { return texture2D(sInput0, uv.yx) * 0.5 + TAP(sInput0, uv) * 0.5; }
#else
#define TAP(s, p) texture2D(s, p)
uniform sampler2D sInput0;
vec4 near(vec2 uv) { return texture2D(sInput0, uv); }
vec4 far(vec2 uv) { return texture2D(sInput0, uv.yx); }
#endif
void main() { gl_FragColor = mix(near(gl_TexCoord[0].st), far(gl_TexCoord[0].st), 0.25); }
)"},
    // The extension's condition is false, as on a driver without it: the #else branch is compiled.
    {"LodBlockSkippedOnADriverWithoutIt", R"(#version 120
#if defined(GL_ARB_shader_texture_lod) && defined(NO_SUCH_DRIVER_HAS_IT)
#extension GL_ARB_shader_texture_lod : enable
#define TAP(s, p) texture2DLod(s, p, 0.0)
#else
#define TAP(s, p) texture2D(s, p)
#endif
uniform sampler2D sInput0;
void main()
{
#if defined(GL_ARB_shader_texture_lod) && defined(NO_SUCH_DRIVER_HAS_IT)
    gl_FragColor = texture2DLod(sInput0, gl_TexCoord[0].st, 0.0);
#else
    gl_FragColor = texture2D(sInput0, gl_TexCoord[0].st) * 0.5 + TAP(sInput0, gl_TexCoord[0].ts) * 0.5;
#endif
}
)"},
    // A highp sampler whose texels are magnified: any precision below highp shows.
    {"Es100HighpSamplerNamedSecond", R"(#version 100
precision mediump float;
uniform highp sampler2D from, sInput0;
uniform vec2 resolution;
void main()
{
    vec2 uv = gl_FragCoord.xy / resolution;
    vec2 d = vec2(1.0 / resolution.x, 0.0);
    gl_FragColor = fract((texture2D(sInput0, uv - d) + texture2D(sInput0, uv) + texture2D(sInput0, uv + d)) / 3.0 * 37.0);
}
)"},
    {"Es100HighpSamplerThroughAMacro", R"(#version 100
precision mediump float;
#define SAMPLE(T, UV) texture2D(T, UV)
uniform highp sampler2D sInput0;
uniform vec2 resolution;
void main()
{
    vec2 uv = gl_FragCoord.xy / resolution;
    gl_FragColor = fract(SAMPLE(sInput0, uv) * 37.0) * 0.5 + SAMPLE(sInput0, uv.yx) * 0.5;
}
)"},
    {"Es100HighpSamplerNamedA", R"(#version 100
precision mediump float;
uniform highp sampler2D a;
uniform vec2 resolution;
void main()
{
    vec2 uv = gl_FragCoord.xy / resolution;
    gl_FragColor = fract(texture2D(a, uv) * 37.0);
}
)"},
    // In the extension's block, a function whose opening line differs between branches, with lookups
    // over several lines.
    {"SignatureBranchesInTheExtensionsBlock", R"(#version 120
#ifdef GL_ARB_shader_texture_lod
#extension GL_ARB_shader_texture_lod : enable
uniform sampler2D sInput0;
#ifdef GL_ES
vec4 tap(vec2 uv, float lod)
#else
vec4 tap(vec2 uv, float unused)
#endif
{
    return texture2DLod(sInput0,
                        uv,
                        0.0) * 0.5 + texture2D(
                            sInput0, uv.yx) * 0.5;
}
#else
uniform sampler2D sInput0;
vec4 tap(vec2 uv, float unused) { return texture2D(sInput0, uv); }
#endif
void main() { gl_FragColor = tap(gl_TexCoord[0].st, 0.0); }
)"},
    // A #line the preprocessor skips, before an #extension: __LINE__ is 10 on line 10.
    {"Es100LineDirectiveInASkippedBlock", R"(#version 100
#if 0
#line 1000
#endif
#extension GL_OES_standard_derivatives : enable
precision mediump float;
uniform sampler2D sInput0;
uniform vec2 resolution;
void main() {
    gl_FragColor = texture2D(sInput0, gl_FragCoord.xy / resolution) * float(__LINE__) / 16.0;
}
)"},
};

// One script for every shader: the input layer as sInput0 and from, a layer parameter as to, an
// image of the content as env, and the values the sandbox and transition styles expect.
std::string Script()
{
    // The same script serves every shader, whatever names the shader declares: it sets sInput0,
    // from and a to the input layer, to the "to" layer parameter and env to panorama.png, so the
    // plain side's inputs below list exactly these names.
    std::ostringstream script;
    // The numbers go into the JavaScript text here; the resolution becomes the array [32, 16].
    script << "var shader, other, env;\n"
              "function setup() {\n"
              "  other = QX_initParam(\"to\", QX_Type.LAYER, \"Other Layer\");\n"
              "  shader = QX_initShader(\"corpus\");\n"
              "  env = QX_initTexture(\"panorama.png\");\n"
              "}\n"
              "function draw() {\n"
              "  var input = QX_getSequenceTexture(0);\n"
              "  QX_setShaderParamVal(shader, \"sInput0\", input);\n"
              "  QX_setShaderParamVal(shader, \"from\", input);\n"
              "  QX_setShaderParamVal(shader, \"a\", input);\n"
              "  QX_setShaderParam(shader, other);\n"
              "  QX_setShaderParamVal(shader, \"env\", env);\n"
              "  QX_setShaderParamVal(shader, \"progress\", "
           << kProgress
           << ");\n"
              "  QX_setShaderParamVal(shader, \"time\", "
           << kTime
           << ");\n"
              "  QX_setShaderParamVal(shader, \"resolution\", ["
           << kWidth << ", " << kHeight
           << "]);\n"
              "  QX_renderShader(shader, QX_getSequenceRT(), false);\n"
              "}\n";
    return script.str();
}

// A layer with every channel different, alpha included; 32-bit layers also go below 0 and above 1.
std::shared_ptr<World> Layer(int bits, int seed)
{
    // The world is built in ARGB order, which the host may change; the comparison later reads
    // channels back through the world, so the host's pixel order does not reach the checks.
    auto world = std::make_shared<World>(kWidth, kHeight, bits, PixelOrder::ARGB);
    // k starts at the seed and grows by 7 for every channel, so seeds 0 and 5 give different
    // layers and no two neighbouring channels are equal.
    long k = seed;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            double argb[4];
            for (double& v : argb)
            {
                // The four values are alpha, red, green, blue. At 8 bits, seed 0, the first pixel
                // gets k = 0, 7, 14, 21, giving a = 11, r = 14, g = 17, b = 20. At 32 bits the
                // value is (k % 97) / 64 - 0.25, which ranges from -0.25 to 1.25, so it goes
                // outside 0 to 1.
                v = bits == 8 ? double((k * 37 + 11) % 256) : double(k % 97) / 64.0 - 0.25;
                k += 7;
            }
            world->setChannels(x, y, argb);
        }
    return world;
}

// The equirectangular panorama the cube lookups read: an opaque 8-bit image.
World Panorama()
{
    // Alpha is always 255, red is x * 4, green is y * 8 and blue is (x * y) % 256, so each texel
    // differs from its neighbours; for example, x = 10 and y = 30 give blue 300 % 256 = 44.
    World world(64, 32, 8, PixelOrder::ARGB);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            double const argb[4] = {255.0, double(x * 4), double(y * 8), double((x * y) % 256)};
            world.setChannels(x, y, argb);
        }
    return world;
}

// The PNG file's bytes, written in a folder of the test's own: tests run side by side.
std::string PngBytes(World const& world)
{
    // mkdtemp replaces the XXXXXX in place with a unique suffix, so test processes running side by
    // side never write the same file.
    std::string folder = (std::filesystem::temp_directory_path() / "qx-corpus-XXXXXX").string();
    // If no folder can be made, the case fails and the content gets an empty panorama.png.
    if (!mkdtemp(folder.data()))
    {
        ADD_FAILURE() << "no folder for the PNG file";
        return std::string();
    }
    std::filesystem::path const path = std::filesystem::path(folder) / "panorama.png";
    std::string error;
    EXPECT_TRUE(host::PngFile::Write(path.string(), world, error)) << error;
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; {} is the end-of-stream iterator, and the extra parentheses
    // keep the line from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The folder is removed only after the bytes are read, so nothing of it outlives this call.
    std::filesystem::remove_all(folder);
    return bytes;
}

// A world as the plain renderer takes it: red, green, blue, alpha, row 0 first.
e2e::PlainImage Plain(World const& world)
{
    // The plain image keeps the world's size and depth, so the plain rendering is made at the same
    // 8 or 32 bits as the module's frame.
    e2e::PlainImage image;
    image.m_Width = world.width();
    image.m_Height = world.height();
    image.m_Bits = world.bitsPerChannel();
    for (int y = 0; y < world.height(); ++y)
        for (int x = 0; x < world.width(); ++x)
        {
            double argb[4];
            world.channels(x, y, argb);
            // The world gives alpha, red, green, blue; the plain image stores red, green, blue,
            // alpha, so argb[1..3] come first and argb[0] last.
            image.m_Rgba.insert(image.m_Rgba.end(), {float(argb[1]), float(argb[2]), float(argb[3]), float(argb[0])});
        }
    return image;
}

// The plain renderer has no cube map of a panorama: it is given the same lookup, written here.
std::string WithPlainPanorama(std::string const& source)
{
    // The macros turn each samplerCube into a sampler2D and each textureCube call into panorama(),
    // which is overloaded so a lookup with a bias (as in LookupsWithABias) compiles too. The
    // direction is mapped to panorama coordinates through atan and acos. Exact equality below
    // holds only if this mapping gives what the module's cube lookup gives. The lines go before
    // the source, and a #version line must come first in GLSL, so each cube shader in the corpus
    // starts without one.
    return "#define samplerCube sampler2D\n#define textureCube panorama\n"
           "vec2 panoramaUv(vec3 b) { return vec2((atan(b.x, b.z) + 3.141526) / 6.283052, acos(b.y) / 3.141526); }\n"
           "vec4 panorama(sampler2D a, vec3 b) { return texture2D(a, panoramaUv(b)); }\n"
           "vec4 panorama(sampler2D a, vec3 b, float bias) { return texture2D(a, panoramaUv(b), bias); }\n" +
           source;
}

// One test case: a shader, the host that loads the bundle, and the depth it renders at.
struct CorpusCase
{
    CorpusShader m_Shader;
    Host::App m_App;
    int m_Bits;
};

// PrintToStringParamName uses this to name each case, for example AlphaReaderAfterEffects8bit. The
// names must be unique and made of letters and digits, which the line-end suffixes on m_Name keep
// true.
std::ostream& operator<<(std::ostream& out, CorpusCase const& c)
{
    return out << c.m_Shader.m_Name << (c.m_App == Host::App::PremierePro ? "PremierePro" : "AfterEffects") << c.m_Bits
               << "bit";
}

class ShaderCorpus : public testing::TestWithParam<CorpusCase>
{
};

TEST_P(ShaderCorpus, RendersAsThePlainGlslDoes)
{
    CorpusCase const& c = GetParam();
    // A copy of the source: it is written into the bundle and, possibly with the panorama lines
    // added, rendered plain.
    std::string const source = c.m_Shader.m_Source;
    World const panorama = Panorama();
    // Different seeds, so a shader that swaps the input and the other layer gives a visibly
    // different frame.
    std::shared_ptr<World> const input = Layer(c.m_Bits, 0);
    std::shared_ptr<World> const other = Layer(c.m_Bits, 5);

    e2e::ScenarioBundle bundle;
    // The file names must match the script: QX_initShader("corpus") reads corpus.frag and
    // QX_initTexture reads panorama.png.
    bundle.setContent({{"config.xml", e2e::Config()},
                       {"fx.js", Script()},
                       {"corpus.frag", source},
                       {"panorama.png", PngBytes(panorama)}});
    Host host(c.m_App);
    ASSERT_TRUE(host.load(bundle.modulePath()));
    ASSERT_EQ(host.open(), PF_Err_NONE);
    // The depth check on the output below expects the frame at exactly c.m_Bits.
    host.renderSettings().m_Bits = c.m_Bits;
    host.renderSettings().m_HonourModuleDepths = false;
    host.setInput(input);
    // The other layer goes to the script's layer parameter, which the plain side binds as "to".
    host.params().setLayer(1, other);
    Frame frame;
    ASSERT_EQ(host.renderFrame(frame), PF_Err_NONE);
    World const& out = frame.m_Output;
    ASSERT_EQ(out.width(), kWidth);
    ASSERT_EQ(out.height(), kHeight);
    ASSERT_EQ(out.bitsPerChannel(), c.m_Bits);

    // The plain inputs mirror the script's calls one for one: the same images under the same
    // names, and the same uniform values.
    e2e::PlainInputs inputs;
    inputs.m_Samplers = {{"sInput0", Plain(*input)},
                         {"from", Plain(*input)},
                         {"a", Plain(*input)},
                         {"to", Plain(*other)},
                         {"env", Plain(panorama)}};
    inputs.m_Uniforms = {{"progress", {kProgress}}, {"time", {kTime}}, {"resolution", {float(kWidth), float(kHeight)}}};
    // A plain substring test, so a shader that mentions samplerCube only in a comment also gets
    // the panorama lines.
    bool const cube = source.find("samplerCube") != std::string::npos;
    std::string error;
    // On failure, RenderPlain leaves its reason in error; the size check after it reports that
    // reason.
    e2e::PlainImage const plain =
        e2e::RenderPlain(cube ? WithPlainPanorama(source) : source, kWidth, kHeight, c.m_Bits, inputs, error);
    ASSERT_EQ(plain.m_Rgba.size(), std::size_t(kWidth * kHeight * 4)) << error;

    // Counts wrong channels, not wrong pixels; only the first five are reported one by one, so a
    // wholly wrong frame does not flood the log.
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            double argb[4];
            out.channels(x, y, argb);
            // Reordered from ARGB to RGBA to line up with the plain image.
            float const module[4] = {float(argb[1]), float(argb[2]), float(argb[3]), float(argb[0])};
            // The plain pixels are stored row after row, four floats each, so pixel (x, y) starts
            // at (y * 32 + x) * 4.
            float const* expected = plain.m_Rgba.data() + (std::size_t(y) * kWidth + std::size_t(x)) * 4;
            for (int k = 0; k < 4; ++k)
            {
                // Exact float equality, with no tolerance: any rounding the module adds counts as
                // wrong.
                if (module[k] == expected[k])
                    continue;
                if (++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel "
                                  << "rgba"[k] << ": " << module[k] << " through the module, " << expected[k]
                                  << " plain";
            }
        }
    EXPECT_EQ(wrong, 0);
}

// The shader with its lines ended by a carriage return, or by either pair of them, instead.
CorpusShader WithLineEnds(CorpusShader const& shader, std::string const& style, std::string const& end)
{
    // The style name goes onto the shader's name so each variant gets a parameter name of its own.
    CorpusShader result{shader.m_Name + style, std::string()};
    for (char c : shader.m_Source)
        result.m_Source += c == '\n' ? end : std::string(1, c);
    return result;
}

// Every shader in both hosts at both depths; each in the other line-end styles too, once per host; the
// later shapes in every style, host and depth.
std::vector<CorpusCase> CorpusCases()
{
    // 18 corpus shaders give 4 cases each plus 6 line-end variants (each style in After Effects at
    // 32 bits and Premiere Pro at 8 bits), which is 180 cases. The 8 later shapes give 4 styles in
    // 2 hosts at 2 depths, which is 128 cases, so 308 cases in all.
    std::vector<CorpusCase> cases;
    for (CorpusShader const& shader : kCorpus)
    {
        for (Host::App app : {Host::App::AfterEffects, Host::App::PremierePro})
            for (int bits : {8, 32})
                cases.push_back({shader, app, bits});
        // LfCr ends each line with a line feed followed by a carriage return, the reverse of CrLf.
        for (CorpusShader const& variant : {WithLineEnds(shader, "CrOnly", "\r"), WithLineEnds(shader, "CrLf", "\r\n"),
                                            WithLineEnds(shader, "LfCr", "\n\r")})
        {
            cases.push_back({variant, Host::App::AfterEffects, 32});
            cases.push_back({variant, Host::App::PremierePro, 8});
        }
    }
    for (CorpusShader const& shader : kEveryWayCorpus)
        for (CorpusShader const& variant : {shader, WithLineEnds(shader, "CrOnly", "\r"),
                                            WithLineEnds(shader, "CrLf", "\r\n"), WithLineEnds(shader, "LfCr", "\n\r")})
            for (Host::App app : {Host::App::AfterEffects, Host::App::PremierePro})
                for (int bits : {8, 32})
                    cases.push_back({variant, app, bits});
    return cases;
}

// The cases are built once, when the tests are registered, and each is named through the
// operator<< above.
INSTANTIATE_TEST_SUITE_P(BothHostsBothDepths, ShaderCorpus, testing::ValuesIn(CorpusCases()),
                         testing::PrintToStringParamName());

} // namespace
