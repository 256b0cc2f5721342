// Before any header that may pull in GL/gl.h, so that the entry points get declared.
#define GL_GLEXT_PROTOTYPES
#include "engine/Context.h"
#include "engine/RenderTarget.h"
#include "engine/Shader.h"
#include "tests/engine/GlTestContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// Test fixture in which every test starts from an initialized Context and ends by releasing it, so
// the shaders and targets made in one test are gone before the next one runs.
class ShaderTest : public GlTest
{
protected:
    void SetUp() override
    {
        Context::Current().Init();
    }
    // Runs after every test, whether it passed or failed, so a failed ASSERT still releases the
    // shaders and targets it made.
    void TearDown() override
    {
        Context::Current().Release();
    }

    // Registers a shader under the given name and source, then fetches it by the id that
    // InitResource returns. The tests read m_Error, m_Program and m_Uniforms straight after this
    // call, so the compile and link outcome is already there when it returns.
    Shader& Make(char const* name, char const* source)
    {
        uint32_t const id = Context::Current().InitResource<Shader>(name, source);
        return Context::Current().GetResource<Shader>(id);
    }
};

// Checks that every active uniform gets one record: the type comes from the GLSL type or from a
// script parameter of the same name, and some names are flagged Hidden.
TEST_F(ShaderTest, ListsActiveUniformsWithTypesFlagsAndLocations)
{
    // A script parameter lends its type to the uniform of the same name, whatever the GLSL type.
    Context::Current().InitResource<Parameter>("gain", uint32_t(Parameter::FLOAT), "Gain");

    // Every uniform is used in main. A uniform the compiler can drop would not be active, would
    // get no record, and would break the count of 17 checked below.
    Shader& shader = Make("records", R"(
uniform float f; uniform vec2 v2; uniform vec3 v3; uniform vec4 v4; uniform bool b; uniform int i;
uniform sampler2D s; uniform mat4 m; uniform ivec2 iv; uniform float arr[3]; uniform vec4 gain;
uniform float sInput0; uniform vec2 resolution; uniform float time; uniform float _height_;
uniform vec4 my_s_TextureX; uniform float inputs0;
void main() {
    float t = f + v2.x + v3.x + v4.x + float(b) + float(i) + texture2D(s, v2).x + m[0][0] + float(iv.x)
            + arr[0] + arr[2] + gain.x + sInput0 + resolution.x + time + _height_ + my_s_TextureX.x + inputs0;
    gl_FragColor = vec4(t);
}
)");
    // ASSERT rather than EXPECT, because a failed shader has no uniform records, so the loop below
    // would only report noise.
    ASSERT_EQ(shader.m_Error, "");

    struct Expected
    {
        char const* name;
        uint32_t type;
        int32_t arraySize;
        uint32_t flags;
    };
    // Expected types by GLSL type: float FLOAT, vec2 POINT2D, vec3 POINT, vec4 COLOR, bool BOOL,
    // int POPUP, sampler2D LAYER, mat4 and ivec2 UNKNOWN. An array is listed under GL's name
    // "arr[0]" with size 3. gain is vec4 yet FLOAT, taken from the parameter made above. inputs0
    // is the only one of the last six names that is not Hidden.
    Expected const expected[] = {
        {"f", Parameter::FLOAT, 1, 0},
        {"v2", Parameter::POINT2D, 1, 0},
        {"v3", Parameter::POINT, 1, 0},
        {"v4", Parameter::COLOR, 1, 0},
        {"b", Parameter::BOOL, 1, 0},
        {"i", Parameter::POPUP, 1, 0},
        {"s", Parameter::LAYER, 1, 0},
        {"m", Parameter::UNKNOWN, 1, 0},
        {"iv", Parameter::UNKNOWN, 1, 0},
        {"arr[0]", Parameter::UNKNOWN, 3, 0},
        {"gain", Parameter::FLOAT, 1, 0},
        {"sInput0", Parameter::FLOAT, 1, Parameter::Hidden},
        {"resolution", Parameter::POINT2D, 1, Parameter::Hidden},
        {"time", Parameter::FLOAT, 1, Parameter::Hidden},
        {"_height_", Parameter::FLOAT, 1, Parameter::Hidden},
        {"my_s_TextureX", Parameter::COLOR, 1, Parameter::Hidden},
        {"inputs0", Parameter::FLOAT, 1, 0},
    };
    // The record count must equal the table's 17 rows, so together with the loop there is no
    // record that goes unchecked.
    ASSERT_EQ(shader.m_Uniforms.size(), std::size(expected));

    for (Expected const& e : expected)
    {
        SCOPED_TRACE(e.name);
        // getParamLocation returns an index into m_Uniforms, not a GL location, which is why it is
        // used as a subscript here.
        int32_t const p = shader.getParamLocation(e.name);
        ASSERT_GE(p, 0);
        Parameter const& record = shader.m_Uniforms[size_t(p)];
        // Comparing addresses shows that getParameterInfo hands back the stored record itself
        // rather than a separate object.
        EXPECT_EQ(&shader.getParameterInfo(e.name), &record);
        EXPECT_EQ(record.m_Name, e.name);
        EXPECT_EQ(record.m_Type, e.type);
        EXPECT_EQ(record.m_ArraySize, e.arraySize);
        EXPECT_EQ(record.m_Flags, e.flags);
        // A fresh record starts with m_Id 0 and a zero value, even for gain, which matched a
        // script parameter.
        EXPECT_EQ(record.m_Id, 0u);
        EXPECT_EQ(record.m_Value.x, 0.0f);
        // m_Location is the location the linked program reports for the same name, and it must be
        // a real one, not -1.
        EXPECT_EQ(record.m_Location, glGetUniformLocation(shader.m_Program, e.name));
        EXPECT_NE(record.m_Location, -1);
    }
}

// Lookups match the exact name, so "F" misses f. Every miss returns -1 for either kind of location
// and one shared fallback record whose type is UNKNOWN and whose name is empty.
TEST_F(ShaderTest, UnknownNamesFindNothing)
{
    Shader& shader = Make("plain", "uniform float f; void main() { gl_FragColor = vec4(f); }");
    ASSERT_EQ(shader.m_Error, "");

    EXPECT_EQ(shader.getParamLocation("nope"), -1);
    EXPECT_EQ(shader.getParamLocation("F"), -1);
    EXPECT_EQ(shader.getUniformLocation("nope"), -1);
    Parameter& missing = shader.getParameterInfo("nope");
    EXPECT_EQ(missing.m_Type, Parameter::UNKNOWN);
    EXPECT_EQ(missing.m_Name, "");
    // Two different missing names give the same address, so the fallback is a single object rather
    // than one per name.
    EXPECT_EQ(&shader.getParameterInfo("other"), &missing);
    EXPECT_EQ(shader.getParameterInfo("f").m_Type, Parameter::FLOAT);

    // The static Shader::invalid finds nothing even for a name that real shaders have, and it
    // returns the same fallback record.
    EXPECT_EQ(Shader::invalid.getParamLocation("f"), -1);
    EXPECT_EQ(&Shader::invalid.getParameterInfo("f"), &missing);
}

// Draws the shader over a cleared 1 by 1 target and returns the pixel, alpha first in memory.
uint32_t DrawOnePixel(Shader& shader, bool& began)
{
    uint32_t const id = Context::Current().InitResource<RenderTarget>(1u, 1u, 8u);
    RenderTarget& target = Context::Current().GetResource<RenderTarget>(id);
    target.set(nullptr);
    // The clear color scaled by 255 and rounded gives the bytes 0, 51, 102 and 153. A pixel that
    // still holds them was never drawn.
    glClearColor(0.0f, 0.2f, 0.4f, 0.6f);
    glClear(GL_COLOR_BUFFER_BIT);
    // began records whether begin succeeded. render and end run either way, so a refused begin
    // must itself keep the draw off the target.
    began = shader.begin();
    shader.render(false);
    shader.end();
    void* pixels = target.grabBegin();
    uint32_t pixel = 0;
    // If grabBegin returns null the pixel stays 0, and grabEnd still gets that pointer back.
    if (pixels != nullptr)
        std::memcpy(&pixel, pixels, sizeof pixel);
    target.grabEnd(pixels);
    return pixel;
}

// One shader that must fail: the case's name, its GLSL source, and the text its m_Error must start
// with.
struct BrokenCase
{
    char const* what;
    char const* source;
    char const* prefix;
};

TEST_F(ShaderTest, FailedShaderKeepsItsErrorAndDrawsNothing)
{
    // The compile case uses an undeclared name. The link case declares helper without defining it,
    // so it compiles and fails only when linking.
    BrokenCase const cases[] = {
        {"compile", "void main() { gl_FragColor = undeclared; }", "Shader compilation failed:\n"},
        {"link", "void helper(); void main() { helper(); gl_FragColor = vec4(1.0); }", "Program linking failed:\n"},
    };
    for (BrokenCase const& c : cases)
    {
        SCOPED_TRACE(c.what);
        Shader& shader = Make(c.what, c.source);
        // rfind with position 0 can only match at the start, so this is a starts-with test on the
        // error text.
        ASSERT_EQ(shader.m_Error.rfind(c.prefix, 0), 0u) << shader.m_Error;
        EXPECT_GT(shader.m_Error.size(), std::strlen(c.prefix)) << "the info log follows the prefix";
        EXPECT_TRUE(shader.m_Uniforms.empty());
        // A failed shader keeps its program object (nonzero) but lists no uniforms.
        EXPECT_NE(shader.m_Program, 0u);

        // A working shader is left in use: a refused draw must not fall back to it either.
        Shader& healthy = Make("healthy", "void main() { gl_FragColor = vec4(1.0); }");
        // Leaves a working program bound, so a draw that fell back to whatever program is bound
        // would paint the pixel and fail the byte checks.
        ASSERT_TRUE(healthy.begin());

        // Scissor on and texture matrix mode are set away from their defaults, so the checks after
        // the draw can see whether the refused draw touched that state.
        glScissor(0, 0, 1, 1);
        glEnable(GL_SCISSOR_TEST);
        glMatrixMode(GL_TEXTURE);
        bool began = true;
        uint32_t const pixel = DrawOnePixel(shader, began);
        EXPECT_FALSE(began);
        uint8_t bytes[4];
        std::memcpy(bytes, &pixel, 4);
        // All four bytes still equal the clear color: neither the broken shader nor the bound
        // healthy one drew.
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[1], 51);
        EXPECT_EQ(bytes[2], 102);
        EXPECT_EQ(bytes[3], 153);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_TEXTURE);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        // Puts the state back before the next case, which sets it again.
        glDisable(GL_SCISSOR_TEST);
        glMatrixMode(GL_MODELVIEW);
    }
}

// Mesa prints "0:<line>(<column>)" before each error: the line must be the author's own, whatever the
// prelude and the helper functions put in front of it, whichever GLSL version numbers #line, and
// whichever of a carriage return, a line feed or a pair of them ends the author's lines.
TEST_F(ShaderTest, CompileErrorsNameTheAuthorsLine)
{
    struct Case
    {
        char const* what;
        char const* source;
        int line;
    } const cases[] = {
        {"no header", "uniform float a;\n\nvoid main() {\n  gl_FragColor = undeclared;\n}\n", 4},
        {"helpers in front",
         "uniform sampler2D s;\nvoid main() {\n  vec4 c = texture2D(s, vec2(0.0)),\n"
         "    d = undeclared;\n  gl_FragColor = textureCube(s, vec3(1.0)) + c + d;\n}\n",
         4},
        {"#version 110", "#version 110\n// the author's comment\nvoid main() {\n  gl_FragColor = undeclared;\n}\n", 4},
        {"#version 120 and #extension",
         "#version 120\n#extension GL_ARB_shader_texture_lod : require\nuniform sampler2D s;\n"
         "void main() { gl_FragColor = texture2DLod(s, vec2(0.0), 1.0) + undeclared; }\n",
         4},
        {"#version 330 compatibility",
         "#version 330 compatibility\nuniform sampler2D s;\n\nvoid main() { gl_FragColor = texture2D(s, vec2(0.0)) + "
         "undeclared; }\n",
         4},
        {"comment lines first", "/* a shader\n   in three lines */\nvoid main() {\n gl_FragColor = undeclared; }\n", 4},
        {"#extension after a conditional block",
         "#ifdef GL_ES\nprecision mediump float;\n#endif\n#extension GL_OES_standard_derivatives : enable\n\n"
         "uniform sampler2D s; // texture2D(s, p)\nvoid main() { gl_FragColor = texture2D(s, vec2(0.0)) + undeclared; "
         "}\n",
         7},
        {"#extension in a conditional block",
         "#version 120\n#ifdef GL_ARB_shader_texture_lod\n#extension GL_ARB_shader_texture_lod : enable\n#endif\n"
         "uniform sampler2D s;\nvoid main() { gl_FragColor = texture2DLod(s, vec2(0.0), 0.0) + undeclared; }\n",
         6},
        {"GLSL ES 1.00",
         "#version 100\nprecision mediump float;\nuniform sampler2D s;\n"
         "void main() { gl_FragColor = texture2D(s, vec2(0.0)) + undeclared; }\n",
         4},
        // The helpers set no default precision: the author's code without one is refused as Mesa refuses it.
        {"GLSL ES 1.00 without a default precision",
         "#version 100\nuniform sampler2D s;\n\nvoid main() { vec2 uv = vec2(0.0); gl_FragColor = texture2D(s, uv); "
         "}\n",
         4},
        {"lookups with a bias",
         "uniform sampler2D s;\nuniform samplerCube e;\n\nvoid main() { gl_FragColor = texture2D(s, vec2(0.0), 1.0) + "
         "textureCube(e, vec3(1.0), 0.5) + undeclared; }\n",
         4},
        {"unnamed samplerCube prototype",
         "vec4 sky(samplerCube);\nuniform samplerCube e;\nvoid main() { gl_FragColor = sky(e); }\n"
         "vec4 sky(samplerCube c) { return textureCube(c, vec3(1.0)) + undeclared; }\n",
         4},
        // The helper goes in front of the declaration that calls it, inside the author's block.
        {"#extension and code in one conditional block",
         "#version 120\n#if 1\n#extension GL_ARB_shader_texture_lod : enable\nuniform sampler2D s;\n"
         "void main() { gl_FragColor = texture2DLod(s, vec2(0.5), 0.0) + undeclared; }\n#endif\n",
         5},
        {"an error after the author's conditional blocks",
         "#version 120\n#ifndef GL_ES\nuniform sampler2D t;\nvec4 fetch(vec2 p) { return texture2D(t, p); }\n#endif\n"
         "#ifdef GL_ES\n#extension GL_OES_standard_derivatives : enable\n#endif\n"
         "void main() { gl_FragColor = fetch(gl_TexCoord[0].st) + undeclared; }\n",
         9},
        {"the author's #line before the #extension",
         "#version 120\n#line 100\n#extension GL_ARB_shader_texture_lod : enable\nuniform sampler2D s;\n"
         "void main() { gl_FragColor = texture2DLod(s, vec2(0.5), 0.0) + undeclared; }\n",
         103},
        // Lookups reordered where they stand keep the author's lines: over several lines, in a macro
        // of a conditional block before the #extension's end, after a #line the preprocessor skips.
        {"a lookup over several lines",
         "uniform sampler2D s;\nvoid main() {\n  vec4 c = texture2D(s,\n    vec2(0.5,\n    0.5));\n"
         "  gl_FragColor = c + undeclared;\n}\n",
         6},
        {"a lookup in a macro before the header's end",
         "#version 120\n#ifdef GL_ARB_shader_texture_lod\n#extension GL_ARB_shader_texture_lod : enable\n"
         "#define TAP(s, p) texture2DLod(s, p, 0.0)\n#endif\n#ifdef GL_ES\nprecision mediump float;\n#endif\n"
         "uniform sampler2D tex;\nvoid main() { gl_FragColor = TAP(tex, gl_TexCoord[0].st) + undeclared; }\n",
         10},
        {"a #line in a skipped block",
         "#version 120\n#if 0\n#line 1000\n#endif\nuniform sampler2D s;\n"
         "void main() { gl_FragColor = texture2D(s, vec2(0.5)) + undeclared; }\n",
         6},
        // Lookups the language lacks: Mesa names the author's call, not a helper.
        {"texture2DLod in GLSL 1.10 without its extension",
         "uniform sampler2D s;\nvoid main() { gl_FragColor = texture2DLod(s, vec2(0.5), 0.0); }\n", 2},
        {"texture2DLod in GLSL ES 1.00",
         "#version 100\nprecision mediump float;\nuniform sampler2D s;\n\n"
         "void main() { gl_FragColor = texture2DLod(s, vec2(0.5), 0.0); }\n",
         5},
    };
    // Each case runs with the four line ends, replacing every "\n" in the source.
    for (char const* end : {"\n", "\r", "\r\n", "\n\r"})
        for (Case const& c : cases)
        {
            std::string source;
            for (char const* p = c.source; *p; ++p)
                source += *p == '\n' ? std::string(end) : std::string(1, *p);
            // " CR" is added when the end starts with a carriage return and " pair" for the
            // two-character ends. So "\r\n" gives "... CR pair" and "\n\r" gives "... pair", one
            // distinct name for each of the four variants.
            std::string const name = std::string(c.what) + (end[0] == '\r' ? " CR" : "") + (end[1] ? " pair" : "");
            Shader& shader = Make(name.c_str(), source.c_str());
            // Mesa writes "0:<line>(<column>)", so matching up to the "(" checks the line alone.
            std::string const where = "0:" + std::to_string(c.line) + "(";
            EXPECT_NE(shader.m_Error.find(where), std::string::npos) << name << "\n" << shader.m_Error;
            // Nothing the rewrites wrote is warned about in the author's name (a float suffix in GLSL 1.10),
            // nor named in the error.
            EXPECT_EQ(shader.m_Error.find("suffix"), std::string::npos) << name << "\n" << shader.m_Error;
            EXPECT_EQ(shader.m_Error.find("repl_"), std::string::npos) << name << "\n" << shader.m_Error;
        }
}

TEST_F(ShaderTest, VersionAndExtensionLinesStayFirst)
{
    // texture2DLod in a fragment shader needs the extension, which must come before any code.
    Shader& lod =
        Make("lod", "#version 110\n\n// level 0 of the input\n#extension GL_ARB_shader_texture_lod : require\n"
                    "uniform sampler2D s;\nvoid main() { gl_FragColor = texture2DLod(s, vec2(0.5), 0.0); }\n");
    EXPECT_EQ(lod.m_Error, "");
    // QUORVIX is none of the author's: the shader compiles only if the engine defines it before
    // this code.
    Shader& versioned = Make("versioned", "#version 120\nuniform sampler2D s;\n"
                                          "void main() { gl_FragColor = texture2D(s, vec2(0.5)) * float(QUORVIX); }\n");
    EXPECT_EQ(versioned.m_Error, "");
}

// The engine's macros are defined before every directive of the author's, #extension lines and their
// conditions included; a continued #define is one directive however many lines it takes.
TEST_F(ShaderTest, AuthorsDirectivesSeeTheEnginesMacros)
{
    // The first source tests QUORVIX in an #ifndef and the second compares its value with 1, both
    // ahead of #extension lines. The third has a #define continued over two lines that comes
    // before the #extension.
    char const* const sources[] = {
        "#version 120\n#ifndef QUORVIX\n#error not in the engine\n#endif\n"
        "#extension GL_ARB_shader_texture_lod : enable\nuniform sampler2D s;\n"
        "void main() { gl_FragColor = texture2DLod(s, vec2(0.5), 0.0); }\n",
        "#version 120\n#if QUORVIX != 1\n#error not in the engine\n#endif\n#ifdef GL_ARB_shader_texture_lod\n"
        "#extension GL_ARB_shader_texture_lod : enable\n#endif\nuniform sampler2D s;\n"
        "void main() { gl_FragColor = texture2D(s, vec2(0.5)); }\n",
        "#version 110\n#define TAP(uv) \\\n    texture2D(s, uv)\n#extension GL_ARB_shader_texture_lod : enable\n"
        "uniform sampler2D s;\nvoid main() { gl_FragColor = TAP(vec2(0.5)) + texture2DLod(s, vec2(0.5), 0.0); }\n",
    };
    // Each source is compiled with all four line ends, and none may give an error.
    for (char const* end : {"\n", "\r", "\r\n", "\n\r"})
        for (char const* source : sources)
        {
            std::string text;
            for (char const* p = source; *p; ++p)
                text += *p == '\n' ? std::string(end) : std::string(1, *p);
            Shader& shader = Make("macros", text.c_str());
            EXPECT_EQ(shader.m_Error, "") << text;
        }
}

// GetErrors lists only the failed shaders, in the order they were made. Each entry is a
// quoted-name line, then its m_Error, then a line feed, and the good shader does not appear.
TEST_F(ShaderTest, ContextListsFailedShadersInIdOrder)
{
    Context& context = Context::Current();
    EXPECT_EQ(context.GetErrors(), "");

    Shader& good = Make("good", "void main() { gl_FragColor = vec4(1.0); }");
    Shader& linkFails = Make("linker", "void helper(); void main() { helper(); gl_FragColor = vec4(1.0); }");
    Shader& compileFails = Make("syntax", "void main() { gl_FragColor = vec4(1.0) }");
    // An empty source makes the shader look for a file named after it under m_BasePath. With an
    // empty base this gives "/absent.frag", which is not found.
    Shader& missing = Make("absent", "");
    ASSERT_EQ(good.m_Error, "");
    EXPECT_EQ(missing.m_Error, "Shader file not found or shader is empty!");
    EXPECT_EQ(missing.m_Path, L"/absent.frag");

    EXPECT_EQ(context.GetErrors(), "Shader \"linker\"\n" + linkFails.m_Error + "\n" + "Shader \"syntax\"\n" +
                                       compileFails.m_Error + "\n" + "Shader \"absent\"\n" + missing.m_Error + "\n");
}

TEST_F(ShaderTest, LoadsNamedFileWhenGivenNoSourceAndReloads)
{
    // mkdtemp turns the XXXXXX into a new, unique folder and writes its name back into the array.
    char folder[] = "/tmp/shadertestXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string const file = std::string(folder) + "/tint.frag";
    std::ofstream(file) << "uniform vec4 tint; void main() { gl_FragColor = tint; }";
    // Widens the path one char to one wchar_t, which holds for the ASCII name mkdtemp builds here.
    Context::Current().m_BasePath = std::wstring(folder, folder + std::strlen(folder));

    Shader& shader = Make("tint", "");
    // The base path is cleared and the file deleted at once. The checks below show the shader
    // already holds the text it read.
    Context::Current().m_BasePath.clear();
    std::remove(file.c_str());
    rmdir(folder);

    EXPECT_EQ(shader.m_Error, "");
    EXPECT_EQ(shader.m_Name, L"tint");
    EXPECT_EQ(shader.m_Source, "uniform vec4 tint; void main() { gl_FragColor = tint; }");
    ASSERT_EQ(shader.m_Uniforms.size(), 1u);
    EXPECT_EQ(shader.m_Uniforms[0].m_Type, Parameter::COLOR);

    // The file is gone now: reloading from the path fails, from the kept source succeeds.
    EXPECT_FALSE(shader.reload(false));
    EXPECT_EQ(shader.m_Error, "Shader file not found or shader is empty!");
    EXPECT_FALSE(shader.begin());
    EXPECT_TRUE(shader.reload(true));
    EXPECT_EQ(shader.m_Error, "");
    // Index 0, because tint is the only uniform.
    EXPECT_EQ(shader.getParamLocation("tint"), 0);
    EXPECT_TRUE(shader.begin());
}

// An empty string or path makes load return false and leaves program, uniforms, source and error
// exactly as they were.
TEST_F(ShaderTest, EmptySourceOrPathChangesNothing)
{
    Shader& shader = Make("keep", "uniform float f; void main() { gl_FragColor = vec4(f); }");
    ASSERT_EQ(shader.m_Error, "");
    uint32_t const program = shader.m_Program;

    EXPECT_FALSE(shader.load(std::string()));
    EXPECT_FALSE(shader.load(std::wstring()));
    EXPECT_EQ(shader.m_Error, "");
    EXPECT_EQ(shader.m_Program, program);
    EXPECT_EQ(shader.m_Uniforms.size(), 1u);
    EXPECT_EQ(shader.m_Source, "uniform float f; void main() { gl_FragColor = vec4(f); }");
}

TEST_F(ShaderTest, ReleaseFreesGlObjectsAndClearsTheError)
{
    Shader& shader = Make("broken", "void main() { nope(); }");
    ASSERT_NE(shader.m_Error, "");
    uint32_t const program = shader.m_Program;
    // release frees the GL program, zeroes the three object ids and clears the error, but keeps
    // the name. After it, begin is refused.
    shader.release();
    EXPECT_EQ(shader.m_Error, "");
    EXPECT_EQ(shader.m_Program, 0u);
    EXPECT_EQ(shader.m_VertexShader, 0u);
    EXPECT_EQ(shader.m_FragmentShader, 0u);
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_FALSE(shader.begin());
    EXPECT_EQ(shader.m_Name, L"broken");
}

// The name is decoded from UTF-8 for m_Name, while GetErrors prints it with the original bytes.
TEST_F(ShaderTest, NonAsciiNameIsDecodedFromUtf8)
{
    // The error list prints the name as the script wrote it.
    Shader& shader = Make("caf\xc3\xa9", "");
    EXPECT_EQ(shader.m_Name, L"caf\u00e9");
    EXPECT_EQ(Context::Current().GetErrors(), "Shader \"caf\xc3\xa9\"\n" + shader.m_Error + "\n");

    // init on an existing shader renames it: the three-byte and four-byte sequences here become
    // U+20AC and U+1F3A8.
    shader.init("\xe2\x82\xac\xf0\x9f\x8e\xa8", "");
    EXPECT_EQ(shader.m_Name, L"\u20ac\U0001F3A8");
    // Bytes that start no valid sequence stand for themselves.
    shader.init("bad\xff\x80\x80\xc3", "");
    // Each byte outside a complete sequence becomes a wchar_t of its own value. Here that is 0xFF,
    // two stray 0x80 continuation bytes, and a final 0xC3 with nothing after it.
    EXPECT_EQ(shader.m_Name,
              (std::wstring{L'b', L'a', L'd', wchar_t(0xFF), wchar_t(0x80), wchar_t(0x80), wchar_t(0xC3)}));
}

} // namespace
