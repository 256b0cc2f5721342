// What a script makes the engine do is bounded by its work, through the real module in qx_host: a
// callback that is an accessor, a built-in whose one call costs the square of its operands, loops
// of built-ins that each walk a large operand. Each ends within the bound with one error line and
// exit 3, and the next frame renders.

#include "EffectScenario.h"
#include "HostProcess.h"
#include "ScenarioBundle.h"

#include "host/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

using host::PixelOrder;
using host::World;

struct Shape
{
    char const* name;
    // The effect script's text, or the code that draw() runs on its first frame.
    std::string script;
    bool whole;
    // What the one error line says.
    char const* told;
};

std::string FillScript(std::string const& firstFrame)
{
    return "var fill, frames = 0;\n"
           "function setup() { fill = QX_initShader(\"fill\"); }\n"
           "function preRender() {}\n"
           "function updateUIFlags() {}\n"
           "function draw() {\n"
           "  if (frames++ == 0) { " +
           firstFrame +
           " }\n"
           "  QX_renderShader(fill, QX_getSequenceRT(), false);\n"
           "}\n";
}

std::string const kAccessors = "function setup() { fill = QX_initShader(\"fill\"); }\n"
                               "function preRender() {}\n"
                               "function updateUIFlags() {}\n";

Shape const kShapes[] = {
    // A getter where a callback should be is script code like any other: bounded, and told.
    {"EndlessGetterForDraw",
     kAccessors + "Object.defineProperty(this, \"draw\", { get: function () { for (;;) {} } });\n", true,
     "error while loading: RangeError: script time bound passed"},
    {"ThrowingGetterForDraw",
     kAccessors + "Object.defineProperty(this, \"draw\", { get: function () { throw new "
                  "Error(\"x\"); } });\n",
     true, "error while loading: Error: x"},
    // One call of quadratic cost.
    {"ReplaceWithALongStringPattern", "\"a\".repeat(1 << 22).replace(\"a\".repeat(1 << 21) + \"b\", \"\");", false,
     "RangeError: script time bound passed"},
    {"SplitWithALongStringPattern", "\"a\".repeat(1 << 22).split(\"a\".repeat(1 << 21) + \"b\");", false,
     "RangeError: script time bound passed"},
    // Loops of built-ins whose every call walks a large operand.
    {"IndexOfLoop", "var s = \"a\".repeat(1 << 22); for (;;) s.indexOf(\"b\");", false,
     "RangeError: script time bound passed"},
    {"ShortPatternLoops", "var s = \"a\".repeat(1 << 22); for (;;) { s.lastIndexOf(\"b\"); s.includes(\"ab\"); }",
     false, "RangeError: script time bound passed"},
    {"TrimLoop", "var s = \" \".repeat(1 << 24); for (;;) s.trim();", false, "RangeError: script time bound passed"},
    {"NumberLoops", "var s = \" \".repeat(1 << 24); for (;;) { +s; Number(s); parseFloat(s); }", false,
     "RangeError: script time bound passed"},
    {"JsonParseLoop", "var s = \" \".repeat(1 << 24) + \"1\"; for (;;) JSON.parse(s);", false,
     "RangeError: script time bound passed"},
    {"TypedArraySetLoop", "var a = new Uint8Array(1 << 24), b = new Uint8Array(1 << 24); for (;;) a.set(b);", false,
     "RangeError: script time bound passed"},
    {"CharCodeAtLoop",
     "var s = \"\\u00e9\".repeat(1 << 22); for (var i = 0;; i = (i + 999983) % s.length) "
     "s.charCodeAt(i);",
     false, "RangeError: script time bound passed"},
    {"CollectionLoop", "var live = []; for (var i = 0; i < 300000; i++) live.push({ i: i }); for (;;) Duktape.gc();",
     false, "RangeError: script time bound passed"},
    {"EvalOfALongCommentLoop", "var c = \"/*\" + \" \".repeat(1 << 23) + \"*/\"; for (;;) eval(c);", false,
     "RangeError: script time bound passed"},
};

class ScriptWork : public testing::TestWithParam<Shape>
{
};

TEST_P(ScriptWork, EndsAtTheBoundWithOneLineAndTheNextFrameRenders)
{
    Shape const& shape = GetParam();
    e2e::ScenarioBundle bundle;
    bundle.setContent({{"config.xml", e2e::Config()},
                       {"fx.js", shape.whole ? "var fill;\n" + shape.script : FillScript(shape.script)},
                       {"fill.frag", "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n"}});
    World input(16, 8, 8, PixelOrder::ARGB);
    input.fill(host::Rgba{0.1f, 0.2f, 0.3f, 1.0f});
    e2e::HostProcess const run = e2e::RunHost(bundle, input, "QX_SCRIPT_TIMEOUT=0.5");
    EXPECT_EQ(run.m_Exit, 3) << run.m_Errors;
    EXPECT_EQ(run.linesWith("error"), 1) << run.m_Errors;
    EXPECT_EQ(run.linesWith(shape.told), 1) << run.m_Errors;
    ASSERT_EQ(run.m_Frames.size(), 2u);
    World const& next = run.m_Frames[1];
    ASSERT_EQ(next.width(), 16);
    if (shape.whole)
        return;
    int painted = 0;
    for (int y = 0; y < next.height(); ++y)
        for (int x = 0; x < next.width(); ++x)
        {
            host::Rgba const p = next.pixel(x, y);
            painted += std::abs(p.r - 0.25f) < 0.01f && std::abs(p.g - 0.5f) < 0.01f && std::abs(p.b - 0.75f) < 0.01f;
        }
    EXPECT_EQ(painted, 16 * 8);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScriptWork, testing::ValuesIn(kShapes),
                         [](testing::TestParamInfo<Shape> const& info) { return std::string(info.param.name); });

} // namespace
