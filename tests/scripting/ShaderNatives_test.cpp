/*
 * Tests the shader natives end to end on a real GL context. Scripts create render targets and
 * shaders and render them. The tests then read pixels back with ReadTarget8, or inspect what a
 * native stored in a uniform through the Shader resource. Pixel picks one four-byte pixel in the
 * alpha, red, green, blue order the targets hold, and the colour constants follow that order.
 * kNothing is what an untouched target holds. Uniform lets a test check or preset a uniform's
 * value without rendering.
 */
#include "tests/scripting/ScriptTest.h"

#include <cmath>

namespace
{

using Bytes = std::vector<uint8_t>;

// Computes the offset of pixel (x, y) in a row-major buffer with four bytes per pixel. For width
// 64, pixel (0, 127) starts at (127 * 64 + 0) * 4 = 32512. There is no bounds check, so callers
// must pass coordinates inside the target.
Bytes Pixel(Bytes const& pixels, uint32_t width, uint32_t x, uint32_t y)
{
    auto const at = pixels.begin() + (size_t(y) * width + x) * 4;
    return Bytes(at, at + 4);
}

// Memory order of what shaders write: alpha, red, green, blue.
Bytes const kRed = {255, 255, 0, 0};
Bytes const kGreen = {255, 0, 255, 0};
Bytes const kBlue = {255, 0, 0, 255};
Bytes const kNothing = {0, 0, 0, 0};

class ShaderNativesTest : public ScriptTest
{
protected:
    // Evaluates the script expression to a shader id and returns a reference to the named
    // uniform's Parameter. Because it is a reference, a test can also write the value, as the
    // sampler test does before each case.
    Parameter& Uniform(std::string const& shader, std::string const& name)
    {
        return Resources().GetResource<Shader>(Id(shader)).getParameterInfo(name);
    }
};

} // namespace

// With a second argument, QX_initShader compiles that text. With none, with undefined, or even
// with the text 'undefined', it loads the content file named after the first argument. With no
// arguments at all it answers 0, and each shader it does make takes the next id in sequence.
TEST_F(ShaderNativesTest, SourceTextOrContentFile)
{
    AddContent("green.frag", "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }");
    Run("var rt = QX_initRenderTarget(2, 2, 8);"
        "var fromSource = QX_initShader('red', 'void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }');"
        "var fromFile = QX_initShader('green');"
        "var fromUndefined = QX_initShader('green', undefined);"
        "var fromUndefinedText = QX_initShader('green', 'undefined');"
        "var none = QX_initShader();");
    EXPECT_EQ(Json("[none, fromSource, fromFile, fromUndefined, fromUndefinedText]"),
              "[0,33554433,33554434,33554435,33554436]");
    // No argument form records an error, including the three that read green.frag.
    EXPECT_EQ(Resources().GetErrors(), "");
    struct Case
    {
        char const* shader;
        Bytes colour;
    } const cases[] = {
        {"fromSource", kRed}, {"fromFile", kGreen}, {"fromUndefined", kGreen}, {"fromUndefinedText", kGreen}};
    // Each shader fills the whole 2 x 2 target, so pixel (1, 1) carries its colour.
    for (Case const& c : cases)
    {
        EXPECT_EQ(Json(std::string("QX_renderShader(") + c.shader + ", rt)"), "true") << c.shader;
        EXPECT_EQ(Pixel(ReadTarget8(Id("rt")), 2, 1, 1), c.colour) << c.shader;
    }
}

// A shader that fails to compile, or whose file is missing, still takes an id. Rendering with it
// answers true but leaves the target as it was: all zero.
TEST_F(ShaderNativesTest, FailedShadersGetAnIdAndDrawNothing)
{
    Run("var rt = QX_initRenderTarget(2, 2, 8);"
        "var broken = QX_initShader('broken', 'void main() { gl_FragColor = nonsense; }');"
        "var missing = QX_initShader('missing');"
        "var drawn = QX_renderShader(broken, rt);");
    EXPECT_EQ(Json("[broken, missing, drawn]"), "[33554433,33554434,true]");
    // rfind with a start position of 0 matches only at the start, so this checks that the error
    // text begins with the compilation prefix.
    EXPECT_EQ(Json("QX_getShaderError(broken)").rfind("\"Shader compilation failed:", 0), 0u);
    EXPECT_EQ(Json("QX_getShaderError(missing)"), "\"Shader file not found or shader is empty!\"");
    EXPECT_EQ(Pixel(ReadTarget8(Id("rt")), 2, 0, 0), kNothing);
    // The context's error list names the failed shader on a line of its own.
    EXPECT_NE(Resources().GetErrors().find("Shader \"broken\"\n"), std::string::npos);

    Run("var good = QX_initShader('good', 'void main() { gl_FragColor = vec4(1.0); }');");
    // A compiled shader reports empty error text. A render target id, 0 and a missing argument all
    // report the same not-a-shader message.
    EXPECT_EQ(Json("[QX_getShaderError(good), QX_getShaderError(rt), QX_getShaderError(0), QX_getShaderError()]"),
              "[\"\",\"Id is not a shader!\",\"Id is not a shader!\",\"Id is not a shader!\"]");
    // Once broken is released, its error reads empty rather than the not-a-shader message the
    // other ids give.
    Run("QX_release(broken);");
    EXPECT_EQ(Json("QX_getShaderError(broken)"), "\"\"");
}

// False comes from a missing, unused or wrong-kind shader id, and from a target id of the wrong
// kind, such as the layer parameter's texture. A released render target and an unused id like
// 0x03000077 answer true and draw nothing, so rt stays clear.
TEST_F(ShaderNativesTest, RenderNeedsAShaderAndATargetKind)
{
    Run("var rt = QX_initRenderTarget(4, 4, 8); var tex = QX_initParam('layer', 4);"
        "var red = QX_initShader('red', 'void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }');"
        "var gone = QX_initRenderTarget(2, 2, 8); QX_release(gone);");
    struct Case
    {
        char const* call;
        char const* answer;
    } const cases[] = {
        {"QX_renderShader(rt, rt)", "false"},
        {"QX_renderShader(red, 0x04000001)", "false"},
        {"QX_renderShader(red)", "false"},
        {"QX_renderShader()", "false"},
        {"QX_renderShader(0x02000055, rt)", "false"},
        {"QX_renderShader(red, gone)", "true"},
        {"QX_renderShader(red, 0x03000077)", "true"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Json(c.call), c.answer) << c.call;
    EXPECT_EQ(Pixel(ReadTarget8(Id("rt")), 4, 0, 0), kNothing);
}

// split paints red where the texture coordinate t is below 0.5 and blue elsewhere. Unflipped, row
// 0 reads red and row 127 blue; the flip flag swaps them.
TEST_F(ShaderNativesTest, FlipAndViewport)
{
    Run("var rt = QX_initRenderTarget(64, 128, 8);"
        "var split = QX_initShader('split', 'void main() { gl_FragColor = gl_TexCoord[0].t < 0.5 ? "
        "vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0); }');"
        "var green = QX_initShader('green', 'void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }');");
    Run("QX_renderShader(split, rt);");
    Bytes pixels = ReadTarget8(Id("rt"));
    EXPECT_EQ(Pixel(pixels, 64, 0, 0), kRed);
    EXPECT_EQ(Pixel(pixels, 64, 0, 127), kBlue);
    Run("QX_renderShader(split, rt, true);");
    pixels = ReadTarget8(Id("rt"));
    EXPECT_EQ(Pixel(pixels, 64, 0, 0), kBlue);
    EXPECT_EQ(Pixel(pixels, 64, 0, 127), kRed);

    // No positive width: the whole target.
    Run("QX_renderShader(split, rt, false, [10, 20, 0, 100]);");
    pixels = ReadTarget8(Id("rt"));
    EXPECT_EQ(Pixel(pixels, 64, 0, 0), kRed);
    EXPECT_EQ(Pixel(pixels, 64, 63, 127), kBlue);
    // The viewport is [x, y, width, height], and 10.9 truncates to 10. Green then covers columns
    // 10 to 59 and rows 20 to 119. The render outside the viewport leaves split's colours
    // untouched, so each pixel just past an edge keeps red or blue, depending on whether its row
    // is below 64.
    Run("QX_renderShader(green, rt, false, [10.9, 20, 50, 100]);");
    pixels = ReadTarget8(Id("rt"));
    EXPECT_EQ(Pixel(pixels, 64, 9, 20), kRed);
    EXPECT_EQ(Pixel(pixels, 64, 10, 20), kGreen);
    EXPECT_EQ(Pixel(pixels, 64, 59, 119), kGreen);
    EXPECT_EQ(Pixel(pixels, 64, 60, 119), kBlue);
    EXPECT_EQ(Pixel(pixels, 64, 59, 120), kBlue);
    EXPECT_EQ(Pixel(pixels, 64, 10, 19), kRed);
}

// The value -12345678, and any number that truncates to it such as -12345678.4, leaves the uniform
// at its previous value. -12345677 is stored as given. Strings are converted, so '2.5' gives 2.5,
// and undefined stores NaN.
TEST_F(ShaderNativesTest, ScalarSentinelsLeaveUniformsAlone)
{
    Run("var s = QX_initShader('s', 'uniform float f; uniform int mode; uniform bool on;"
        " void main() { gl_FragColor = vec4(f, float(mode), on ? 1.0 : 0.0, 1.0); }');");
    struct Case
    {
        char const* uniform;
        char const* value;
        float expected; // NAN for "stored as NaN"
    } const cases[] = {
        {"f", "0.5", 0.5f},   {"f", "-12345678", 0.5f}, {"f", "-12345678.4", 0.5f}, {"f", "-12345677", -12345677.0f},
        {"f", "'2.5'", 2.5f}, {"f", "undefined", NAN},  {"f", "0.25", 0.25f},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(Json(std::string("QX_setShaderParamVal(s, '") + c.uniform + "', " + c.value + ")"), "true");
        // Scalar uniforms hold their value in the x component.
        float const x = Uniform("s", c.uniform).m_Value.x;
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(x)) << c.value;
        else
            EXPECT_EQ(x, c.expected) << c.value;
    }
    struct IntCase
    {
        char const* uniform;
        char const* value;
        int32_t expected;
    } const intCases[] = {
        {"mode", "3.7", 3},   {"mode", "-12345678", 3}, {"mode", "-12345678.9", 3}, {"mode", "-12345677", -12345677},
        {"mode", "-2.9", -2}, {"on", "true", 1},        {"on", "-12345678", 1},     {"on", "0", 0},
    };
    // Int and bool uniforms truncate toward zero: 3.7 gives 3 and -2.9 gives -2. For the bool,
    // true stores 1, the sentinel keeps that 1, and 0 stores 0.
    for (IntCase const& c : intCases)
    {
        EXPECT_EQ(Json(std::string("QX_setShaderParamVal(s, '") + c.uniform + "', " + c.value + ")"), "true");
        EXPECT_EQ(Uniform("s", c.uniform).m_Value.GetInt(), c.expected) << c.uniform << " " << c.value;
    }
    // Names the shader lacks are accepted and ignored; unusable shaders are refused.
    EXPECT_EQ(Json("[QX_setShaderParamVal(s, 'nothing', 1), QX_setShaderParamVal(0x02000009, 'f', 1),"
                   " QX_setShaderParamVal(0x03000001, 'f', 1)]"),
              "[true,false,false]");
}

// Array elements fill the components in order. Extra elements are dropped: p2 ignores the 3 and
// its z stays 0. Components the array does not reach read as NaN, as p3.z shows.
TEST_F(ShaderNativesTest, VectorUniformsTakeArrays)
{
    Run("var s = QX_initShader('s', 'uniform vec2 p2; uniform vec3 p3; uniform vec4 c;"
        " void main() { gl_FragColor = vec4(p2, p3.x, 1.0) + c; }');");
    Run("QX_setShaderParamVal(s, 'p2', [1, 2, 3]); QX_setShaderParamVal(s, 'p3', [4, 5]);"
        "QX_setShaderParamVal(s, 'c', [0.1, 0.2, 0.3, 0.4]);");
    Parameter::Value const p2 = Uniform("s", "p2").m_Value;
    Parameter::Value const p3 = Uniform("s", "p3").m_Value;
    Parameter::Value const c = Uniform("s", "c").m_Value;
    EXPECT_EQ(p2.x, 1.0f);
    EXPECT_EQ(p2.y, 2.0f);
    EXPECT_EQ(p2.z, 0.0f);
    EXPECT_EQ(p3.y, 5.0f);
    EXPECT_TRUE(std::isnan(p3.z));
    EXPECT_EQ(c.w, 0.4f);
    // No array: nothing changes, and the answer is still true.
    EXPECT_EQ(Json("[QX_setShaderParamVal(s, 'p2', 7), QX_setShaderParamVal(s, 'c', '1,2,3,4')]"), "[true,true]");
    EXPECT_EQ(Uniform("s", "p2").m_Value.x, 1.0f);
    EXPECT_EQ(Uniform("s", "c").m_Value.x, 0.1f);
}

// A sampler stores the GL name of the texture or render target its id names, whether the id comes
// from a variable or a literal. A plain parameter, a surface, the shader itself and unused ids all
// store 0.
TEST_F(ShaderNativesTest, SamplersTakeTheTextureAnIdStandsFor)
{
    Run("var s = QX_initShader('s', 'uniform sampler2D image; void main() { gl_FragColor = texture2D(image, "
        "gl_TexCoord[0].st); }');"
        "var rt = QX_initRenderTarget(4, 4, 8); var other = QX_initRenderTarget(4, 4, 8);"
        "var layer = QX_initParam('layer', 4); var plain = QX_initParam('plain', 1);"
        "var shaderId = s;");
    // The surface id is passed to the script as a decimal number through std::to_string.
    uint32_t const surface = Resources().InitResource<Surface>(2u, 2u, 8u);
    Texture& layerTexture = Resources().GetResource<Texture>(0x04000001u);
    // A host layer arrives as alpha, red, green, blue; opaque orange here.
    uint8_t const orange[16] = {255, 255, 128, 0, 255, 255, 128, 0, 255, 255, 128, 0, 255, 255, 128, 0};
    layerTexture.grabPixels(orange, 2, 2, 8, 8, true, true);

    struct Case
    {
        std::string id;
        uint32_t glName;
    } const cases[] = {
        {"layer", layerTexture.m_GLName},
        {"0x04000001", layerTexture.m_GLName},
        {"other", Resources().GetResource<RenderTarget>(Id("other")).m_GLName},
        {"plain", 0},
        {std::to_string(surface), 0},
        {"shaderId", 0},
        {"0x04000063", 0},
        {"0x01000063", 0},
    };
    for (Case const& c : cases)
    {
        // Each case starts from 12345, a value no case expects, so a stored 0 proves the native
        // wrote it.
        Uniform("s", "image").m_Value.SetInt(12345);
        EXPECT_EQ(Json("QX_setShaderParamVal(s, 'image', " + c.id + ")"), "true");
        EXPECT_EQ(Uniform("s", "image").m_Value.GetInt(), int32_t(c.glName)) << c.id;
    }

    // The layer's uniform orange is sampled into rt. Afterwards the uniform reads 0, and a second
    // render with nothing bound gives opaque black instead of orange.
    Run("QX_setShaderParamVal(s, 'image', layer); QX_renderShader(s, rt);");
    EXPECT_EQ(Pixel(ReadTarget8(Id("rt")), 4, 2, 2), Bytes({255, 255, 128, 0}));
    EXPECT_EQ(Uniform("s", "image").m_Value.GetInt(), 0) << "samplers are cleared by every render";
    Run("QX_renderShader(s, rt);");
    EXPECT_EQ(Pixel(ReadTarget8(Id("rt")), 4, 2, 2), Bytes({0, 0, 0, 255})) << "no texture bound";
}

// QX_getShaderParamType answers 0 for a mat4, for a name the shader lacks, for a parameter id and
// for an unused shader id.
TEST_F(ShaderNativesTest, UniformTypesAndParameterCopies)
{
    Run("var amount = QX_initParam('amount', 1); var tint = QX_initParam('tint', 3);"
        "var s = QX_initShader('s', 'uniform vec4 amount; uniform vec3 offset; uniform vec4 tint;"
        " uniform mat4 m; void main() { gl_FragColor = amount + vec4(offset, 1.0) + tint + m[0]; }');");
    EXPECT_EQ(Json("[QX_getShaderParamType(s, 'amount'), QX_getShaderParamType(s, 'offset'),"
                   " QX_getShaderParamType(s, 'tint'), QX_getShaderParamType(s, 'm'),"
                   " QX_getShaderParamType(s, 'absent'), QX_getShaderParamType(amount, 'offset'),"
                   " QX_getShaderParamType(0x02000002, 'offset')]"),
              "[1,2,3,0,0,0,0]");

    Run("QX_setParamValue(amount, 0.5); QX_setParamValue(tint, [0.1, 0.2, 0.3, 0.4]);");
    // QX_setShaderParam copies a parameter's value into the uniform of the same name. It answers
    // false when the first id is not a shader, or when the second is not a live parameter.
    EXPECT_EQ(Json("[QX_setShaderParam(s, amount), QX_setShaderParam(s, tint), QX_setShaderParam(s, s),"
                   " QX_setShaderParam(amount, amount), QX_setShaderParam(s, 0x01000009)]"),
              "[true,true,false,false,false]");
    EXPECT_EQ(Uniform("s", "amount").m_Value.x, 0.5f);
    EXPECT_EQ(Uniform("s", "tint").m_Value.w, 0.4f);

    // A parameter whose type differs from the uniform's copies nothing.
    Run("var offset = QX_initParam('offset', 1); QX_setParamValue(offset, 9);");
    EXPECT_EQ(Json("QX_setShaderParam(s, offset)"), "true");
    EXPECT_EQ(Uniform("s", "offset").m_Value.x, 0.0f);
}

// Camera uniforms are set at render time only while the sequence has a camera. Before SetCamera,
// CameraFocalDist reads 0, so red is 0. A focal distance of 5 gives 5 / 10 = 0.5, which the 8-bit
// target stores as 128.
TEST_F(ShaderNativesTest, CameraOnlyWhenTheSequenceHasOne)
{
    Run("var rt = QX_initRenderTarget(2, 2, 8);"
        "var s = QX_initShader('s', 'uniform float CameraFocalDist; void main() {"
        " gl_FragColor = vec4(CameraFocalDist / 10.0, 0.0, 0.0, 1.0); }');");
    Run("QX_renderShader(s, rt);");
    EXPECT_EQ(Pixel(ReadTarget8(Id("rt")), 2, 0, 0), Bytes({255, 0, 0, 0}));
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CurrentSequence().SetCamera(identity, identity, 5.0f, 1.0f, 1.0f);
    Run("QX_renderShader(s, rt);");
    EXPECT_EQ(Pixel(ReadTarget8(Id("rt")), 2, 0, 0), Bytes({255, 128, 0, 0}));
    // Without a camera the uniform keeps what the last camera gave it.
    CurrentSequence().SetCamera(identity, identity, 0.0f, 1.0f, 1.0f);
    Run("QX_renderShader(s, rt);");
    EXPECT_EQ(Pixel(ReadTarget8(Id("rt")), 2, 0, 0), Bytes({255, 128, 0, 0}));
}
