/*
 * Checks how the host evaluates script text, from the script's side. Each test runs text through
 * Run or Host().Execute on the heap the fixture makes. It then reads results back with Json,
 * Number and Id, or from the resource context. The tests cover an evaluation with no heap or no
 * text, what syntax errors and throws leave behind, how Release and Init reset state, the set of
 * natives and their lengths, releasing and reusing ids, sequence and context values, and print and
 * alert output.
 */
#include "scripting/Scripting.h"

#include "scripting/VorpScript.h"
#include "tests/scripting/ScriptTest.h"

#include <cstdio>

using ScriptingTest = ScriptTest;

// Execute ignores a null text, and after Release it ignores text because there is no heap. The
// assignment made while released is therefore absent once Init builds a new heap, so typeof x
// reads undefined.
TEST_F(ScriptingTest, ExecuteWithoutHeapOrTextDoesNothing)
{
    Host().Execute(nullptr);
    Host().Release();
    Host().Execute("var x = 1;");
    EXPECT_EQ(Host().GetContext(), nullptr);
    Host().Init();
    EXPECT_EQ(Json("typeof x"), "\"undefined\"");
}

// The syntax error is found before anything runs, so none of the text runs. Even the QX_initParam
// call at its top declares no parameter, and setup is never defined.
TEST_F(ScriptingTest, SyntaxErrorRunsNothingOfTheText)
{
    Run(VorpScript("QX_initParam('a', QX_Type.FLOAT);\n"
                   "function setup() { QX_initParam('b', QX_Type.FLOAT); }\n"
                   "var broken = ;\n"));
    EXPECT_EQ(Resources().GetNumParams(), 0u);
    EXPECT_EQ(Json("typeof setup"), "\"undefined\"");
    Run("var next = 7;");
    EXPECT_EQ(Json("next"), "7");
}

// Statements before the throw keep their effects: a and p hold their values and the parameter is
// counted. b is never assigned, and the global scope stays usable for the next evaluation.
TEST_F(ScriptingTest, ThrowKeepsWhatRanBefore)
{
    Run("var a = 1;\n"
        "var p = QX_initParam('p', 1);\n"
        "throw new Error('third statement');\n"
        "var b = 2;\n");
    EXPECT_EQ(Json("[a, p, typeof b]"), "[1,16777217,\"undefined\"]");
    EXPECT_EQ(Resources().GetNumParams(), 1u);
    Run("var after = a + 1;");
    EXPECT_EQ(Json("after"), "2");
}

TEST_F(ScriptingTest, MissingCallbacksFailQuietly)
{
    // No setup: the wrapped text fails at its closing call, after everything else has run.
    Run(VorpScript("var declared = QX_initParam('only', QX_Type.BOOL);"));
    EXPECT_EQ(Resources().GetNumParams(), 1u);
    // The wrapped text ends up with preRender and updateUIFlags although the script defines
    // neither, but draw exists only if the script defines it. The three calls below must each fail
    // or pass without harming the heap.
    EXPECT_EQ(Json("[typeof preRender, typeof updateUIFlags, typeof draw]"),
              "[\"function\",\"function\",\"undefined\"]");
    Run("draw();");
    Run("preRender(10,20,1);");
    Run("updateUIFlags();");
    Run("var usable = declared;");
    EXPECT_EQ(Json("usable"), "16777217");
}

// Release drops the declared parameters along with the heap. After Init the ids start again, so
// the first parameter and render target get the same ids a fresh host gives, and exactly one
// sequence remains.
TEST_F(ScriptingTest, ReleaseAndInitStartFromNothing)
{
    Run("var g = QX_initParam('g', 1); QX_initRenderTarget(4, 4, 8);");
    Host().Release();
    EXPECT_EQ(Resources().GetNumParams(), 0u);
    Host().Init();
    EXPECT_EQ(Json("typeof g"), "\"undefined\"");
    EXPECT_EQ(Json("[QX_initParam('h', 1), QX_initRenderTarget(4, 4, 8)]"), "[16777217,50331649]");
    ASSERT_EQ(Resources().m_Sequences.size(), 1u);
}

TEST_F(ScriptingTest, NativesAreGlobalsWithTheirArgumentCounts)
{
    // Fixed counts show as the function's length; variable ones as 0.
    struct Native
    {
        char const* name;
        int length;
    } const natives[] = {
        {"QX_initParam", 0},
        {"QX_getParamValue", 1},
        {"QX_setParamValue", 2},
        {"QX_setParamMinMax", 3},
        {"QX_setParamChoices", 2},
        {"QX_setParamPrecision", 2},
        {"QX_setParamEnabled", 2},
        {"QX_setParamFlags", 2},
        {"QX_getParamFlags", 1},
        {"QX_initRenderTarget", 3},
        {"QX_blitRenderTarget", 4},
        {"QX_getSurfaceDim", 1},
        {"QX_getSequenceRT", 0},
        {"QX_getSequenceTexture", 0},
        {"QX_initShader", 0},
        {"QX_setShaderParam", 2},
        {"QX_getShaderParamType", 2},
        {"QX_renderShader", 4},
        {"QX_setShaderParamVal", 3},
        {"QX_getShaderError", 1},
        {"QX_initTexture", 0},
        {"QX_setTextureParam", 3},
        {"QX_getTime", 0},
        {"QX_release", 1},
        {"QX_setOutputExtent", 2},
        {"QX_getContextExtent", 0},
        {"QX_getInputOrigin", 0},
        {"QX_getDownsampleRatio", 0},
        {"print", 0},
        {"alert", 0},
    };
    // Each name must be a global function whose length matches the table, and a mismatch reports
    // the name.
    for (Native const& native : natives)
    {
        std::string const name = native.name;
        EXPECT_EQ(Json("typeof " + name), "\"function\"") << name;
        EXPECT_EQ(Number(name + ".length"), native.length) << name;
    }
}

// QX_release answers true for any argument: zero, malformed ids, ids of other kinds, negative
// numbers, strings and undefined. Only an id that names the resource exactly removes it, so rt
// stays usable through the whole list.
TEST_F(ScriptingTest, ReleaseAnswersTrueAndDeletesOnlyWhatItNames)
{
    Run("var rt = QX_initRenderTarget(8, 4, 8); var tex = QX_getSequenceTexture();");
    uint32_t const target = Id("rt");
    for (char const* id :
         {"0", "0x00FFFFFF", "0x05000001", "0x07000001", "0xFF000001", "-1", "'text'", "undefined", "0x03000002"})
    {
        EXPECT_EQ(Json(std::string("QX_release(") + id + ")"), "true") << id;
        EXPECT_TRUE(Resources().GetResource<RenderTarget>(target).isUsable()) << id;
    }
    EXPECT_EQ(Json("QX_getSurfaceDim(rt)"), "[8,4,8]");
    // A second release of the same id still answers true; after the first one QX_getSurfaceDim
    // answers false.
    EXPECT_EQ(Json("[QX_release(rt), QX_release(rt)]"), "[true,true]");
    EXPECT_EQ(Json("QX_getSurfaceDim(rt)"), "false");
    // The released id is handed out again.
    EXPECT_EQ(Id("QX_initRenderTarget(2, 2, 8)"), target);
}

// The context extent comes from the resource context, while the origin and downsample ratio come
// from the current sequence. PrepareFrame supplies the time of 1.5 that QX_getTime reads.
TEST_F(ScriptingTest, SequenceAndContextValues)
{
    Resources().m_CompWidth = 1920;
    Resources().m_CompHeight = 1080;
    Resources().m_CompPixelAspect = 0.5f;
    CurrentSequence().m_InputOriginX = -12;
    CurrentSequence().m_InputOriginY = 34;
    CurrentSequence().m_DownsampleX = 2.0f;
    CurrentSequence().m_DownsampleY = 2.0f;
    PrepareFrame(16, 8, 8, 1.5);
    EXPECT_EQ(Json("[QX_getContextExtent(), QX_getInputOrigin(), QX_getDownsampleRatio(), QX_getTime()]"),
              "[[1920,1080,0.5],[-12,34],[2,2],1.5]");

    Run("QX_setOutputExtent(640, 360);");
    EXPECT_EQ(CurrentSequence().m_OutputWidth, 640u);
    EXPECT_EQ(CurrentSequence().m_OutputHeight, 360u);
    // The arguments are converted, not checked: 12.9 truncates to 12 and 'x' becomes 0, and the
    // call still answers true.
    EXPECT_EQ(Json("QX_setOutputExtent(12.9, 'x')"), "true");
    EXPECT_EQ(CurrentSequence().m_OutputWidth, 12u);
    EXPECT_EQ(CurrentSequence().m_OutputHeight, 0u);
}

// print writes its arguments separated by spaces, arrays in their string form, and ends each call
// with a newline. An empty call gives an empty line. alert writes the same way to stderr, and
// print returns undefined.
TEST_F(ScriptingTest, PrintAndAlertWriteOneLineEach)
{
    testing::internal::CaptureStdout();
    Run("print('x'); print('a', 1, true, undefined, [2, 3]); print();");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "x\na 1 true undefined 2,3\n\n");
    testing::internal::CaptureStderr();
    Run("alert('warn', 2);");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "warn 2\n");
    EXPECT_EQ(Json("print('') === undefined"), "true");
}
