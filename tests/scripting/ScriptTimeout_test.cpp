// Script code that never ends is stopped at the time bound like any other script error: what ran
// before stays, the rest of that text does not run, and the next evaluation works.

#include "scripting/Scripting.h"
#include "scripting/VorpScript.h"
#include "scripting/duktape/ScriptDeadline.h"
#include "tests/scripting/ScriptTest.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

using namespace std::chrono_literals;

TEST(ScriptDeadline, TheBoundIsReadInSecondsAndAnythingElseIsRefused)
{
    struct Case
    {
        char const* value; // null: unset
        ScriptDeadline::Clock::duration bound;
        bool refused;
    } const cases[] = {
        {nullptr, 5s, false}, {"", 5s, false},   {"0.25", 250ms, false}, {"12", 12s, false},  {"86400", 24h, false},
        {"0", 5s, true},      {"-1", 5s, true},  {"garbage", 5s, true},  {"100MB", 5s, true}, {"2s", 5s, true},
        {"1e400", 5s, true},  {"nan", 5s, true}, {"86401", 5s, true},    {" ", 5s, true},
    };
    for (Case const& c : cases)
    {
        bool refused = !c.refused;
        EXPECT_EQ(ScriptDeadline::ParseBound(c.value, refused), c.bound) << (c.value ? c.value : "unset");
        EXPECT_EQ(refused, c.refused) << (c.value ? c.value : "unset");
    }
}

TEST(ScriptDeadline, AnUnreadableSettingIsToldOncePerProcess)
{
    setenv("QX_SCRIPT_TIMEOUT", "garbage", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ScriptDeadline::ConfiguredBound(), 5s);
    EXPECT_EQ(ScriptDeadline::ConfiguredBound(), 5s);
    std::string const told = testing::internal::GetCapturedStderr();
    unsetenv("QX_SCRIPT_TIMEOUT");
    EXPECT_EQ(told, "QX_SCRIPT_TIMEOUT=\"garbage\" is not a number of seconds above 0 (at most 86400); using the "
                    "default of 5 s\n");
}

// The rule itself, on clocks the test moves: the script's own CPU time may not pass the bound, the
// whole evaluation's (own time and time inside natives) not the bound scaled by the frame's pixels
// over a full HD frame's, and never less than the bound; the wall clock, which a busy machine
// stretches, only kWallFactor times that.
ScriptDeadline::Clock::time_point s_FakeNow;
ScriptDeadline::Clock::time_point FakeNow()
{
    return s_FakeNow;
}
ScriptDeadline::WallClock::time_point s_FakeWall;
ScriptDeadline::WallClock::time_point FakeWall()
{
    return s_FakeWall;
}

TEST(ScriptDeadline, OwnTimeHasTheBoundAndNativesTheBoundScaledWithTheFrame)
{
    using Ms = std::chrono::milliseconds;
    struct Case
    {
        uint64_t pixels;
        Ms own;
        Ms native;
        Ms waited; // wall-clock time on top of the CPU time: the machine is busy, or the driver works
        bool passed;
    } const cases[] = {
        // Loading and user-interface calls, and frames up to full HD: the whole evaluation has the bound.
        {0, Ms(999), Ms(0), Ms(0), false},
        {0, Ms(1000), Ms(0), Ms(0), true},
        {0, Ms(400), Ms(599), Ms(0), false},
        {0, Ms(400), Ms(600), Ms(0), true},
        {1920 * 1080, Ms(400), Ms(600), Ms(0), true},
        {640 * 360, Ms(0), Ms(1000), Ms(0), true},
        // A 4K frame: four bounds for the whole, still one for the script's own time.
        {3840 * 2160, Ms(999), Ms(2900), Ms(0), false},
        {3840 * 2160, Ms(1000), Ms(0), Ms(0), true},
        {3840 * 2160, Ms(100), Ms(3900), Ms(0), true},
        // 8192 x 8192: about 32 bounds.
        {8192 * 8192, Ms(900), Ms(31000), Ms(0), false},
        {8192 * 8192, Ms(900), Ms(31500), Ms(0), true},
        {8192 * 8192, Ms(1000), Ms(0), Ms(0), true},
        // Waiting is not work: a core shared twenty-fold stretches a frame's second to twenty.
        {0, Ms(500), Ms(400), Ms(19000), false},
        {3840 * 2160, Ms(900), Ms(3000), Ms(100000), false},
        // Natives that wait for the driver end at thirty times the scaled bound of wall-clock time.
        {0, Ms(10), Ms(10), Ms(29980), true},
        {3840 * 2160, Ms(10), Ms(10), Ms(119000), false},
        {3840 * 2160, Ms(10), Ms(10), Ms(120000), true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pixels << " pixels, own " << c.own.count() << " ms, natives "
                                        << c.native.count() << " ms, waited " << c.waited.count() << " ms");
        ScriptDeadline deadline(1s, FakeNow, FakeWall);
        deadline.arm(c.pixels);
        auto const work = [](Ms ms)
        {
            s_FakeNow += ms;
            s_FakeWall += ms;
        };
        // Script time on both sides of a native call, and a native that is still running.
        work(c.own / 2);
        bool const before = deadline.enterNative();
        EXPECT_FALSE(before);
        work(c.native / 2);
        deadline.leaveNative(before);
        work(c.own - c.own / 2);
        deadline.enterNative();
        work(c.native - c.native / 2);
        s_FakeWall += c.waited;
        EXPECT_EQ(deadline.passed(), c.passed);
        deadline.leaveNative(before);
        EXPECT_EQ(deadline.passed(), c.passed);
        // Once passed it stays passed until the evaluation ends; the next one starts afresh.
        s_FakeNow -= std::chrono::hours(1);
        EXPECT_EQ(deadline.passed(), c.passed);
        deadline.disarm();
        EXPECT_FALSE(deadline.passed());
        deadline.arm(c.pixels);
        EXPECT_FALSE(deadline.passed());
    }
}

// Bytecode that a native runs while it converts its arguments (a valueOf()) is script time; the
// native's own time around it is not. A native left by an error gives back what ran before it.
TEST(ScriptDeadline, BytecodeCalledFromANativeIsScriptTime)
{
    using Ms = std::chrono::milliseconds;
    ScriptDeadline deadline(1s, FakeNow, FakeWall);
    deadline.arm(8192 * 8192);
    bool const before = deadline.enterNative();
    s_FakeNow += Ms(5000);
    bool const inNative = deadline.callIn();
    EXPECT_TRUE(inNative);
    EXPECT_FALSE(deadline.inNative());
    s_FakeNow += Ms(999);
    EXPECT_FALSE(deadline.passed());
    // Built-ins that call back in again change nothing.
    deadline.callOut(deadline.callIn());
    s_FakeNow += Ms(1);
    EXPECT_TRUE(deadline.passed());
    // The call-in threw: the native's protected call ends it without its call-out.
    deadline.leaveNative(before);
    EXPECT_FALSE(deadline.inNative());
    deadline.disarm();
}

// How often the engine reads the clock: every few thousand bytecode instructions, and every few
// thousand steps of its loops that run without bytecode (property look-ups of the array built-ins,
// the string search, the regular-expression matcher), so that a slow instruction, a built-in walking
// an object of 2^31 elements or a backtracking match is stopped near the bound. The clock moves ten
// milliseconds each time it is read, so a second of it means a hundred reads: the engine reads it a
// few times at its shipped interval, and a loop that never reads it runs to its end (for hours).
ScriptDeadline::Clock::time_point TickingNow()
{
    return s_FakeNow += std::chrono::milliseconds(10);
}

TEST(ScriptDeadline, TheEngineReadsTheClockOftenEnoughToStopSlowInstructionsAndBuiltIns)
{
    std::string const huge = "{length: 2147483647}";
    std::string const cases[] = {
        "for (var i = 0; i < 1000000; i++) {}",
        "/^(a+)+$/.test('" + std::string(30, 'a') + "!')",
        "Array.prototype.indexOf.call(" + huge + ", 1)",
        "Array.prototype.lastIndexOf.call(" + huge + ", 1)",
        "Array.prototype.join.call(" + huge + ", '')",
        "Array.prototype.forEach.call(" + huge + ", Math.abs)",
        "var a = []; a.length = 2147483647; a.reverse()",
        "'a'.repeat(1 << 24).indexOf('a'.repeat(1 << 12) + 'b')",
        // Each of these walks with one counter only: the JSON encoder's values, the tests for holes
        // that reduce() makes, the comparisons of replace() and split().
        "var a = []; a.length = 2147483647; JSON.stringify(a)",
        "Array.prototype.reduce.call(" + huge + ", Math.abs, 0)",
        "'a'.repeat(1 << 22).replace('a'.repeat(1 << 21) + 'b', '')",
        "'a'.repeat(1 << 22).split('a'.repeat(1 << 21) + 'b')",
    };
    for (std::string const& code : cases)
    {
        SCOPED_TRACE(code);
        ScriptDeadline deadline(1s, TickingNow);
        duk_context* ctx = duk_create_heap(nullptr, nullptr, nullptr, &deadline, nullptr);
        ASSERT_NE(ctx, nullptr);
        deadline.arm();
        EXPECT_NE(duk_peval_string(ctx, code.c_str()), 0) << "ran to its end";
        EXPECT_STREQ(duk_safe_to_string(ctx, -1), "RangeError: execution timeout");
        EXPECT_TRUE(deadline.seenPassed());
        deadline.disarm();
        duk_destroy_heap(ctx);
    }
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
// on every native call, so the evaluation ends within the bound plus about one call. Measured in the
// thread's CPU time, as the bound is, so that a busy machine changes nothing.
TEST_F(ScriptTimeout, EndlessLoopOfNativesOnALargeFrameEndsAfterTheBoundPlusOneCall)
{
    using Clock = ScriptDeadline::ThreadClock;
    // Room for one round in the instrumented builds too.
    setenv("QX_SCRIPT_TIMEOUT", "2", 1);
    Host().Release();
    Host().Init();
    PrepareFrame(2048, 2048, 8);
    uint64_t const pixels = 2048 * 2048;
    Run(VorpScript("var calls = 0, after;\n"
                   "function setup() {}\n"
                   "function work() {\n"
                   "  var s = QX_textureToSurface(QX_getSequenceRT());\n"
                   "  QX_surfaceQuantize(s, false, 8, 1, 0, false, 0);\n"
                   "  QX_release(s); ++calls;\n"
                   "}\n"
                   "function draw() { for (;;) work(); after = 1; }\n"));
    // What one round of natives costs, measured the same way.
    Clock::time_point start = Clock::now();
    Host().Execute("work();", pixels);
    Clock::duration const round = Clock::now() - start;
    ASSERT_EQ(Json("calls"), "1");

    testing::internal::CaptureStderr();
    start = Clock::now();
    Host().Execute("draw();", pixels);
    Clock::duration const spent = Clock::now() - start;
    std::string const told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Json("typeof after"), "\"undefined\"");
    EXPECT_NE(told.find("RangeError: script time bound passed"), std::string::npos) << told;
    // The bound scaled with the frame (about four seconds), one round that was running when it
    // passed, and a second for the engine; without the per-call check this loop runs for tens of
    // thousands of rounds.
    EXPECT_LT(spent, std::chrono::milliseconds(4046) + 2 * round + 1s)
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

// The engine's own built-ins run for seconds without a bytecode instruction: a join that re-interns
// its growing result, sorts in a loop whose few instructions reach the instruction count seldom, and
// a regular expression that backtracks exponentially. Each ends with the bound's error.
TEST_F(ScriptTimeout, BuiltInsEndAtTheBoundWithItsError)
{
    std::string const a53(53, 'a');
    std::string const loops[] = {
        "new Array(1 << 24).join('n');",
        "for (;;) new Array(100000).join('x');",
        "var a = []; for (var i = 0; i < 200000; i++) a.push((i * 7919) % 200000); for (;;) a.slice().sort();",
        "/^(a+)+$/.test('" + a53 + "!');",
    };
    for (std::string const& loop : loops)
    {
        SCOPED_TRACE(loop);
        testing::internal::CaptureStderr();
        Run("var after;\n" + loop + "\nafter = 1;");
        std::string const told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Json("typeof after"), "\"undefined\"");
        EXPECT_NE(told.find("RangeError: script time bound passed"), std::string::npos) << told;
        Run("var next = 2;");
        EXPECT_EQ(Json("next"), "2");
    }
}

// Every shape that used to run past the bound, with the bound's error told and the next evaluation
// fine: built-ins that walk an object of 2^31 elements in C, a string search of quadratic cost, a
// thrown value whose reading runs such a built-in, bytecode that a native runs while it converts its
// arguments on a large frame (script time, so the plain bound), and a script that catches what the
// engine throws at the bound. Within the bound plus two seconds of the thread's CPU time.
TEST_F(ScriptTimeout, EveryShapeEndsAtTheBoundWithItsError)
{
    using Clock = ScriptDeadline::ThreadClock;
    std::string const huge = "{length: 2147483647}";
    struct Case
    {
        std::string code;
        uint64_t pixels;
    } const cases[] = {
        {"Array.prototype.indexOf.call(" + huge + ", 1);", 0},
        {"Array.prototype.lastIndexOf.call(" + huge + ", 1);", 0},
        {"Array.prototype.join.call(" + huge + ", '');", 0},
        {"Array.prototype.forEach.call(" + huge + ", Math.abs);", 0},
        {"'a'.repeat(1 << 24).indexOf('a'.repeat(1 << 12) + 'b');", 0},
        {"var big = []; big.length = 1 << 26; throw { toString: Array.prototype.join.bind(big, 'n') };", 0},
        {"throw { toString: Array.prototype.indexOf.bind(" + huge + ", 1) };", 0},
        {"throw { toString: function () { for (;;); } };", 0},
        {"QX_getSurfaceDim({ valueOf: function () { for (;;); } });", 8192 * 8192},
        {"try { for (;;) new Uint8Array(1 << 20); } catch (e) {}", 0},
        {"try { for (;;); } catch (e) {}", 0},
        {"try { Array.prototype.indexOf.call(" + huge + ", 1); } catch (e) {}", 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.code);
        testing::internal::CaptureStderr();
        Clock::time_point const start = Clock::now();
        Host().Execute(("var after = void 0;\n" + c.code + "\nafter = 1;").c_str(), c.pixels);
        Clock::duration const spent = Clock::now() - start;
        std::string const told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Json("typeof after"), "\"undefined\"") << told;
        EXPECT_NE(told.find("RangeError: script time bound passed"), std::string::npos) << told;
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        EXPECT_LT(spent, 500ms + 2s);
        Run("var next = 2;");
        EXPECT_EQ(Json("next"), "2");
    }
}

// A finalizer that runs one of those built-ins when the heap goes: the host can still let it go.
TEST_F(ScriptTimeout, AFinalizerThatWalksAHugeObjectLetsTheHeapGo)
{
    Run("var held = {}; Duktape.fin(held, function () {"
        " Array.prototype.indexOf.call({length: 2147483647}, 1); });");
    Host().Release();
    Host().Init();
    Run("var again = 4;");
    EXPECT_EQ(Json("again"), "4");
}

// A finalizer of a garbage cycle runs in the collection after the evaluation, which only the full
// collection finds, or when the heap goes; the bound stops it there too.
TEST_F(ScriptTimeout, EndlessFinalizerOfAGarbageCycleIsStopped)
{
    char const* const cycle = "(function () { var a = {}, b = { a: a }; a.b = b;"
                              " Duktape.fin(a, function () { for (;;) {} }); })();";
    Run(cycle);
    Run("var next = 3;");
    EXPECT_EQ(Json("next"), "3");
    Run(std::string("var kept = ") + cycle +
        " kept = { c: {} }; kept.c.k = kept;"
        " Duktape.fin(kept, function () { for (;;) {} });");
    Host().Release();
    Host().Init();
    Run("var again = 4;");
    EXPECT_EQ(Json("again"), "4");
}

// The engine's heap counts against the script's memory budget: a script that keeps what it allocates
// ends with an error instead of taking the machine's memory, and the engine works on.
TEST_F(ScriptTimeout, TheHeapIsCappedByTheMemoryBudget)
{
    setenv("QX_SCRIPT_MEMORY", "64", 1);
    // Room for filling the budget on a busy machine: this is about memory, not time.
    setenv("QX_SCRIPT_TIMEOUT", "30", 1);
    Host().Release();
    Host().Init();
    unsetenv("QX_SCRIPT_MEMORY");
    EXPECT_GT(Resources().m_ResourceBudget.heapBytes(), 0u);
    testing::internal::CaptureStderr();
    Run("var kept = [], after; for (;;) kept.push(new Uint8Array(1 << 24)); after = 1;");
    std::string const told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("Error: alloc failed (the script's memory budget of 64 MB, QX_SCRIPT_MEMORY, has no room "
                        "for it)"),
              std::string::npos)
        << told;
    EXPECT_EQ(Json("typeof after"), "\"undefined\"");
    EXPECT_LE(Resources().m_ResourceBudget.used(), uint64_t(64) << 20);
    Run("kept = null;");
    EXPECT_LT(Resources().m_ResourceBudget.heapBytes(), uint64_t(16) << 20);
    Run("var next = new Uint8Array(1 << 24).length;");
    EXPECT_EQ(Json("next"), "16777216");
}

} // namespace
