#include "scripting/VorpScript.h"
#include "tests/scripting/ScriptTest.h"

// Every native, called with arguments of every wrong kind, in every number, answers or throws a
// script error; none crashes, and the host stays usable.

namespace
{

char const* const kNatives[] = {
    "QX_initParam",         "QX_getParamValue",      "QX_setParamValue", "QX_setParamMinMax",     "QX_setParamChoices",
    "QX_setParamPrecision", "QX_setParamEnabled",    "QX_setParamFlags", "QX_getParamFlags",      "QX_initRenderTarget",
    "QX_blitRenderTarget",  "QX_getSurfaceDim",      "QX_getSequenceRT", "QX_getSequenceTexture", "QX_initShader",
    "QX_setShaderParam",    "QX_getShaderParamType", "QX_renderShader",  "QX_setShaderParamVal",  "QX_getShaderError",
    "QX_initTexture",       "QX_setTextureParam",    "QX_getTime",       "QX_setOutputExtent",    "QX_getContextExtent",
    "QX_getInputOrigin",    "QX_getDownsampleRatio", "QX_release",
};

} // namespace

using NativeArgumentsTest = ScriptTest;

TEST_F(NativeArgumentsTest, WrongKindsAndMissingArgumentsNeverCrash)
{
    Run(VorpScript("var p, s, rt, layer;\n"
                   "function setup() {\n"
                   "  p = QX_initParam('p', QX_Type.POINT); layer = QX_initParam('l', QX_Type.LAYER);\n"
                   "  s = QX_initShader('s', 'uniform vec3 p; uniform sampler2D l; uniform float f;"
                   " void main() { gl_FragColor = vec4(p, f) + texture2D(l, gl_TexCoord[0].st); }');\n"
                   "  rt = QX_initRenderTarget(4, 4, 8);\n"
                   "}\n"));
    ASSERT_EQ(Resources().GetErrors(), "");
    PrepareFrame(4, 4);

    std::string script =
        "var thrower = { valueOf: function() { throw new Error('valueOf'); },"
        "                toString: function() { throw new Error('toString'); } };\n"
        "var argumentLists = [[], [undefined], [null, null, null, null], ['text', {}, [], 'x', 1, 2, 3, 4],"
        "  [-1, -1, -1, -1, -1, -1, -1, -1], [0x7FFFFFFF, 1e300, NaN, Infinity], [-Infinity, -1e300, 0.5],"
        "  [thrower, thrower, thrower, thrower], [Symbol('s'), Symbol('t')], [p, s, rt, [1, 2]],"
        "  [s, 'p', [1]], [s, 'l', layer], [rt, s, true, [0, 0, -5, -5]], [s, rt, 1, [1e9, 1e9, 2, 2]],"
        "  [layer, 0x2801, 0x2600], [s, 'f', thrower], [p, thrower], [1e10, 1e10, 1e10]];\n"
        "var natives = [";
    for (char const* native : kNatives)
        script += std::string(native) + ",";
    script += "];\n"
              "var answered = 0, thrown = 0;\n"
              "natives.forEach(function(native) {\n"
              "  argumentLists.forEach(function(args) {\n"
              "    try { native.apply(null, args); answered++; } catch (e) { thrown++; }\n"
              "  });\n"
              "});\n";
    Run(script);
    EXPECT_GT(Number("answered"), 300);
    EXPECT_GT(Number("thrown"), 0);

    // A target copied onto itself, and a shader sampling the target it draws into.
    Run("var loop = QX_initRenderTarget(4, 4, 8);"
        "var sampler = QX_initShader('sampler', 'uniform sampler2D l; void main() {"
        " gl_FragColor = texture2D(l, gl_TexCoord[0].st); }');"
        "var loopAnswers = [QX_blitRenderTarget(loop, loop, true, true), QX_setShaderParamVal(sampler, 'l', loop),"
        " QX_renderShader(sampler, loop)];");
    EXPECT_EQ(Json("loopAnswers"), "[true,true,true]");

    // Still usable (the barrage released its own objects along the way): a new evaluation that makes
    // and draws new ones.
    Run("var white = QX_initShader('white', 'void main() { gl_FragColor = vec4(1.0); }');"
        "var target = QX_initRenderTarget(4, 4, 8); var drawn = QX_renderShader(white, target);");
    EXPECT_EQ(Json("[drawn, QX_getSurfaceDim(target)]"), "[true,[4,4,8]]");
    EXPECT_EQ(ReadTarget8(Id("target")), std::vector<uint8_t>(64, 255));
}

TEST_F(NativeArgumentsTest, ConversionsThatReleaseTheirObject)
{
    // A value's conversion runs script code; it may release the very object the native works on.
    Run(VorpScript("var p, s, rt;\n"
                   "function setup() {\n"
                   "  p = QX_initParam('p', QX_Type.FLOAT);\n"
                   "  s = QX_initShader('s', 'uniform float f; uniform vec3 v;"
                   " void main() { gl_FragColor = vec4(v, f); }');\n"
                   "  rt = QX_initRenderTarget(4, 4, 8);\n"
                   "}\n"));
    Run("var releasesParameter = { valueOf: function() { QX_release(p); return 0.5; } };\n"
        "var releasesShader = { valueOf: function() { QX_release(s); return 0.5; } };\n"
        "var vector = [1, 2, 3];\n"
        "Object.defineProperty(vector, 1, { get: function() { QX_release(s); return 2; } });\n"
        "var answers = [QX_setParamValue(p, releasesParameter), QX_setShaderParamVal(s, 'f', releasesShader)];\n"
        "s = QX_initShader('s', 'uniform float f; uniform vec3 v; void main() { gl_FragColor = vec4(v, f); }');\n"
        "answers.push(QX_setShaderParamVal(s, 'v', vector));\n"
        "var viewport = [0, 0, 2, 2];\n"
        "s = QX_initShader('s', 'void main() { gl_FragColor = vec4(1.0); }');\n"
        "Object.defineProperty(viewport, 2, { get: function() { QX_release(s); return 2; } });\n"
        "answers.push(QX_renderShader(s, rt, false, viewport));\n");
    EXPECT_EQ(Json("answers"), "[true,true,true,false]");
    EXPECT_EQ(Resources().GetNumParams(), 0u);
    EXPECT_EQ(Json("QX_getShaderError(s)"), "\"\"");
}

TEST_F(NativeArgumentsTest, RenderTargetSizesBeyondTheDriver)
{
    // Far beyond the maximum texture size, or negative: the driver gives such a target no storage,
    // which is a script error; the process stays up and later targets work.
    // (With a memory budget that lets the script ask for such sizes at all.)
    setenv("QX_SCRIPT_MEMORY", "1e8", 1);
    Host().Release();
    Host().Init();
    unsetenv("QX_SCRIPT_MEMORY");
    // Storage of nearly 2^64 bytes passes any budget: refused as a script error.
    EXPECT_EQ(Json("QX_initRenderTarget(1e10, 1e10, 8)"), "throws");
    for (char const* size : {"2147483647, 1", "1, 1073741824", "-1, 4"})
        EXPECT_EQ(Json(std::string("QX_initRenderTarget(") + size + ", 8)"), "throws") << size;
    EXPECT_EQ(Json("QX_getSurfaceDim(QX_initRenderTarget(16, 2, 32))"), "[16,2,32]");
}
