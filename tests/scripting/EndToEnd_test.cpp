#include "scripting/VorpScript.h"
#include "tests/scripting/ScriptTest.h"

namespace
{

// An effect as it ships: dotted prefix, import line, parameters declared in setup, one shader from
// source and one from the content, a pass into a target of its own and one into the frame's target.
char const* const kEffect = R"js(import Q;
var amount, tint, mix, copy, scratch;

function setup() {
    amount = Q.X.initParam('amount', Q.X.Type.FLOAT, 'Amount');
    Q.X.setParamMinMax(amount, 0, 1);
    Q.X.setParamPrecision(amount, 2);
    tint = Q.X.initParam('tint', Q.X.Type.COLOR, 'Tint');
    mix = Q.X.initShader('mix',
        'uniform sampler2D sInput0; uniform float amount; uniform vec4 tint;' +
        'void main() { gl_FragColor = mix(texture2D(sInput0, gl_TexCoord[0].st), tint, amount); }');
    copy = Q.X.initShader('copy');
}

function preRender(w, h) {
    Q.X.setOutputExtent(w / 2, 0);
}

function draw() {
    var size = Q.X.getSurfaceDim(Q.X.getSequenceRT());
    if (!scratch)
        scratch = Q.X.initRenderTarget(size[0], size[1], 8);
    Q.X.setShaderParam(mix, amount);
    Q.X.setShaderParam(mix, tint);
    Q.X.setShaderParamVal(mix, 'sInput0', Q.X.getSequenceTexture());
    Q.X.renderShader(mix, scratch);
    Q.X.setShaderParamVal(copy, 'image', scratch);
    Q.X.renderShader(copy, Q.X.getSequenceRT());
}
)js";

char const* const kCopyShader = "uniform sampler2D image;\n"
                                "void main() { gl_FragColor = texture2D(image, gl_TexCoord[0].st); }\n";

} // namespace

using EndToEndTest = ScriptTest;

TEST_F(EndToEndTest, EffectRendersItsFrame)
{
    AddContent("copy.frag", kCopyShader);
    // The plug-in object's load: release, init, evaluate the wrapped script, copy its parameters.
    Host().Release();
    Host().Init();
    Run(VorpScript(kEffect));
    CurrentSequence().Init();
    ASSERT_EQ(Resources().GetErrors(), "");
    ASSERT_EQ(Resources().GetNumParams(), 2u);
    EXPECT_EQ(Resources().GetParamByIdx(0).m_UIName, "Amount");
    EXPECT_EQ(Resources().GetParamByIdx(0).m_Flags, 0x02000000u);
    EXPECT_EQ(Resources().GetParamByIdx(1).m_Type, uint32_t(Parameter::COLOR));

    // preRender: the output extent is zeroed, then set by the script (0 keeps the input's height).
    CurrentSequence().m_OutputWidth = CurrentSequence().m_OutputHeight = 0;
    Run("preRender(16,4,1);");
    EXPECT_EQ(CurrentSequence().m_OutputWidth, 8u);
    EXPECT_EQ(CurrentSequence().m_OutputHeight, 0u);

    // The host's values land in the sequence's copies.
    Resources().GetResource<Parameter>(0x01000001u).m_Value.x = 0.5f;
    Parameter::Value& tint = Resources().GetResource<Parameter>(0x01000002u).m_Value;
    tint.x = 0.0f;
    tint.y = 0.0f;
    tint.z = 1.0f;
    tint.w = 1.0f;

    PrepareFrame(8, 4);
    uint8_t const opaqueRed[4] = {255, 255, 0, 0};
    UploadInput(0, 8, 4, opaqueRed);
    Run("draw();");

    // Half red, half blue, opaque; stored alpha first.
    std::vector<uint8_t> const expected = {255, 128, 0, 128};
    uint32_t const frameTarget = CurrentSequence().m_RenderTargets[0];
    std::vector<uint8_t> const frame = ReadTarget8(frameTarget);
    ASSERT_EQ(frame.size(), 8u * 4u * 4u);
    for (size_t i = 0; i < frame.size(); i += 4)
        ASSERT_EQ(std::vector<uint8_t>(frame.begin() + i, frame.begin() + i + 4), expected) << "pixel " << i / 4;
    std::vector<uint8_t> const scratch = ReadTarget8(Id("scratch"));
    EXPECT_EQ(std::vector<uint8_t>(scratch.begin(), scratch.begin() + 4), expected);

    // The next frame runs the same way after an evaluation that failed.
    Run("draw(;");
    Resources().GetResource<Parameter>(0x01000001u).m_Value.x = 0.0f;
    PrepareFrame(8, 4);
    Run("draw();");
    std::vector<uint8_t> const second = ReadTarget8(frameTarget);
    EXPECT_EQ(std::vector<uint8_t>(second.begin(), second.begin() + 4), std::vector<uint8_t>(opaqueRed, opaqueRed + 4));
}

TEST_F(EndToEndTest, HalfFinishedScriptKeepsWhatItDid)
{
    // draw throws halfway: the first pass is drawn, the second is not, and the host carries on.
    Run(VorpScript("var red, green, rt;\n"
                   "function setup() {\n"
                   "  red = QX_initShader('red', 'void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }');\n"
                   "  green = QX_initShader('green', 'void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }');\n"
                   "  rt = QX_initRenderTarget(2, 2, 8);\n"
                   "}\n"
                   "function draw() {\n"
                   "  QX_renderShader(red, QX_getSequenceRT());\n"
                   "  QX_renderShader(green, rt, false, undefinedViewport);\n"
                   "}\n"));
    PrepareFrame(2, 2);
    Run("draw();");
    std::vector<uint8_t> const frame = ReadTarget8(CurrentSequence().m_RenderTargets[0]);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 4), std::vector<uint8_t>({255, 255, 0, 0}));
    EXPECT_EQ(ReadTarget8(Id("rt")), std::vector<uint8_t>(16, 0));
    Run("QX_renderShader(green, rt);");
    std::vector<uint8_t> const own = ReadTarget8(Id("rt"));
    EXPECT_EQ(std::vector<uint8_t>(own.begin(), own.begin() + 4), std::vector<uint8_t>({255, 0, 255, 0}));
}
