// Script code that never ends is stopped at the time bound like any other script error: what ran
// before stays, the rest of that text does not run, and the next evaluation works.

#include "scripting/Scripting.h"
#include "scripting/VorpScript.h"
#include "scripting/duktape/ScriptDeadline.h"
#include "tests/scripting/ScriptTest.h"

#include <chrono>
#include <cstdlib>

namespace
{

using namespace std::chrono_literals;

TEST(ScriptDeadline, TheBoundComesFromTheEnvironmentInSeconds)
{
    struct Case
    {
        char const* value; // null: unset
        ScriptDeadline::Clock::duration bound;
    } const cases[] = {
        {nullptr, 5s}, {"", 5s},   {"0.25", 250ms}, {"12", 12s}, {"0", 5s},      {"-1", 5s},
        {"soon", 5s},  {"2s", 5s}, {"1e400", 5s},   {"nan", 5s}, {"86400", 24h}, {"86401", 5s},
    };
    for (Case const& c : cases)
    {
        if (c.value)
            setenv("QX_SCRIPT_TIMEOUT", c.value, 1);
        else
            unsetenv("QX_SCRIPT_TIMEOUT");
        EXPECT_EQ(ScriptDeadline::ConfiguredBound(), c.bound) << (c.value ? c.value : "unset");
    }
    unsetenv("QX_SCRIPT_TIMEOUT");
}

// A short bound, read when the heap is made; long enough that a busy machine does not stop the
// statements before a loop.
class ScriptTimeout : public ScriptTest
{
protected:
    void SetUp() override
    {
        setenv("QX_SCRIPT_TIMEOUT", "0.5", 1);
        ScriptTest::SetUp();
    }
    void TearDown() override
    {
        ScriptTest::TearDown();
        unsetenv("QX_SCRIPT_TIMEOUT");
    }
};

TEST_F(ScriptTimeout, EndlessCodeFailsLikeAThrowAndTheNextEvaluationRuns)
{
    // Loops of every kind, including ones that catch the engine's error and carry on, or loop again
    // in a finally block: the engine keeps failing the evaluation until it has left the script.
    char const* const loops[] = {
        "for (;;) {}",
        "while (true) { Math.sqrt(2); }",
        "(function spin() { for (;;) { [1, 2, 3].map(function (v) { return v * 2; }); } })();",
        "for (;;) { try { for (;;) {} } catch (e) {} }",
        "try { for (;;) {} } finally { for (;;) {} }",
    };
    for (char const* loop : loops)
    {
        SCOPED_TRACE(loop);
        Run(std::string("var before = 1; var after;\n") + loop + "\nafter = 1;");
        EXPECT_EQ(Json("[before, typeof after === 'undefined' ? 'never' : after]"), "[1,\"never\"]");
        Run("var next = before + 1;");
        EXPECT_EQ(Json("next"), "2");
    }
}

TEST_F(ScriptTimeout, EndlessSetupLeavesWhatItDeclaredAndDrawStillRuns)
{
    Run(VorpScript("var frames = 0;\n"
                   "function setup() { QX_initParam('kept', QX_Type.FLOAT); for (;;) {} }\n"
                   "function draw() { frames++; }\n"));
    EXPECT_EQ(Resources().GetNumParams(), 1u);
    Run("draw();");
    Run("draw();");
    EXPECT_EQ(Json("frames"), "2");
}

TEST_F(ScriptTimeout, EndlessDrawCostsThatOneCall)
{
    Run(VorpScript("var frames = 0;\n"
                   "function setup() {}\n"
                   "function draw() { if (++frames == 1) for (;;) {} }\n"));
    Run("draw();");
    Run("draw();");
    EXPECT_EQ(Json("frames"), "2");
}

// Natives that each take a while (a large frame read back, quantised and released) reach the
// engine's own instruction-count check only after tens of thousands of calls: the bound is looked at
// on every native call, so the evaluation ends within the bound plus about one call.
TEST_F(ScriptTimeout, EndlessLoopOfNativesOnALargeFrameEndsAfterTheBoundPlusOneCall)
{
    using Clock = std::chrono::steady_clock;
    // A bound that one round of these natives fits in, even on a busy machine.
    setenv("QX_SCRIPT_TIMEOUT", "5", 1);
    Host().Release();
    Host().Init();
    PrepareFrame(2048, 2048, 8);
    Run(VorpScript("var calls = 0, after;\n"
                   "function setup() {}\n"
                   "function work() {\n"
                   "  var s = QX_textureToSurface(QX_getSequenceRT());\n"
                   "  QX_surfaceQuantize(s, false, 8, 1, 0, false, 0);\n"
                   "  QX_release(s); ++calls;\n"
                   "}\n"
                   "function draw() { for (;;) work(); after = 1; }\n"));
    // What one round of natives costs on this machine, measured the same way.
    Clock::time_point start = Clock::now();
    Run("work();");
    Clock::duration const round = Clock::now() - start;
    ASSERT_EQ(Json("calls"), "1") << "one round took " << std::chrono::duration<double>(round).count() << " s";

    start = Clock::now();
    Run("draw();");
    Clock::duration const elapsed = Clock::now() - start;
    EXPECT_EQ(Json("typeof after"), "\"undefined\"");
    // The bound, one round that was running when it passed, and room for a busy machine; without
    // the per-call check this loop runs for tens of thousands of rounds.
    EXPECT_LT(elapsed, 5s + 3 * round + 5s)
        << "one round took " << std::chrono::duration<double>(round).count() << " s";
    // The engine is fine for the next frame.
    Run("var next = calls > 0;");
    EXPECT_EQ(Json("next"), "true");
}

TEST_F(ScriptTimeout, EndlessFinalizersAreStoppedToo)
{
    // Finalizers run in the collection after each evaluation and when the heap goes.
    Run("var held = {}; Duktape.fin(held, function () { for (;;) {} }); held = null;");
    Run("var doomed = {}; Duktape.fin(doomed, function () { for (;;) {} });");
    Run("var next = 3;");
    EXPECT_EQ(Json("next"), "3");
    Host().Release();
    Host().Init();
    Run("var again = 4;");
    EXPECT_EQ(Json("again"), "4");
}

} // namespace
