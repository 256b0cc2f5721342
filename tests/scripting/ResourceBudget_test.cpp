// The memory the script's own resources may hold together: creation past the budget is a script
// error that ends the evaluation, what the script releases is given back, and the next evaluation
// (the next frame) works as before.

#include "engine/OpenGL.h"
#include "engine/ResourceBudget.h"
#include "scripting/ScriptHeap.h"
#include "scripting/duktape/ScriptDeadline.h"
#include "scripting/VorpScript.h"
#include "tests/scripting/ScriptTest.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{

TEST(ResourceBudgetSetting, TheLimitComesFromTheEnvironmentInMegabytes)
{
    uint64_t const fallback = ResourceBudget::DefaultLimit();
    EXPECT_GT(fallback, uint64_t(64) << 20);
    struct Case
    {
        char const* value; // null: unset
        uint64_t limit;
    } const cases[] = {
        {nullptr, fallback},
        {"", fallback},
        {"64", uint64_t(64) << 20},
        {"1", uint64_t(1) << 20},
        {"1.5", uint64_t(3) << 19},
        {"1e9", uint64_t(1e9) << 20},
        // Refused, each with the default: below a megabyte the script engine cannot start.
        {"100MB", fallback},
        {"0.999", fallback},
        {"0.03", fallback},
        {"garbage", fallback},
        {"0", fallback},
        {"-3", fallback},
        {"NaN", fallback},
        {"inf", fallback},
        {"1e10", fallback},
        {"1e-9", fallback},
    };
    testing::internal::CaptureStderr();
    for (Case const& c : cases)
    {
        if (c.value)
            setenv("QX_SCRIPT_MEMORY", c.value, 1);
        else
            unsetenv("QX_SCRIPT_MEMORY");
        EXPECT_EQ(ResourceBudget::ConfiguredLimit(), c.limit) << (c.value ? c.value : "unset");
    }
    unsetenv("QX_SCRIPT_MEMORY");
    // The first unreadable value is told, once per process, with the setting's name and the default.
    std::string const told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, "QX_SCRIPT_MEMORY=\"100MB\" is not a number of megabytes from 1 up (the script engine needs 1 "
                    "MB to start); using the default of " +
                        std::string(ResourceBudget::InMegabytes(fallback).m_Text) + " MB\n");
}

// A budget is told as it was set, decimals included.
TEST(ResourceBudgetSetting, TheLimitIsToldInMegabytesAsSet)
{
    struct Case
    {
        uint64_t bytes;
        char const* told;
    } const cases[] = {
        {uint64_t(3) << 19, "1.5"},
        {uint64_t(300) << 20, "300"},
        {uint64_t(1) << 20, "1"},
        {(uint64_t(1) << 20) + 1, "1.000001"},
        {uint64_t(1e9) << 20, "1000000000"},
        {0, "0"},
    };
    for (Case const& c : cases)
        EXPECT_STREQ(ResourceBudget::InMegabytes(c.bytes).m_Text, c.told) << c.bytes;
}

// The budget's sums at the limits of 64 bits: a request, a charge or the engine's heap near 2^64 is
// refused or fills the budget, never wraps round to a count that fits.
TEST(ResourceBudgetArithmetic, SumsNearTwoToThe64DoNotWrap)
{
    uint64_t const max = UINT64_MAX;
    struct Case
    {
        char const* what;
        uint64_t limit;
        uint64_t charged; // held by resource 1 beforehand
        uint64_t heap;
        uint64_t asked; // by a new resource
        bool allowed;
    } const cases[] = {
        {"the largest count", 1u << 30, 0, 0, max, false},
        {"a count that the room for errors would wrap", 1u << 30, 0, 0, max - ResourceBudget::ErrorRoom + 1, false},
        {"2^64 - 2^32", uint64_t(1) << 40, 0, 0, max - 0xFFFFFFFFu, false},
        {"a small count beside the largest heap", 1u << 30, 0, max, 4096, false},
        {"a small count beside a heap that wraps with it", max, 0, max - 4096, 8192, false},
        {"the whole limit of 2^64 - 1", max, 0, 0, max, false},
        {"a fitting count under the largest limit", max, uint64_t(1) << 63, 0, uint64_t(1) << 62, true},
        {"a fitting count", 1u << 30, 1u << 20, 1u << 20, 1u << 20, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResourceBudget budget(c.limit);
        if (c.charged)
            budget.charge(1, c.charged);
        budget.heapGrew(c.heap);
        EXPECT_EQ(budget.allows(0, c.asked), c.allowed);
        EXPECT_EQ(budget.fits(c.asked), c.allowed);
        EXPECT_GE(budget.used(), std::max(c.charged, c.heap));
    }
    // Charges and the heap add up to the largest count at most, and give back what they took.
    ResourceBudget budget(max);
    budget.charge(1, max);
    budget.charge(2, max);
    budget.heapGrew(max);
    EXPECT_EQ(budget.used(), max);
    EXPECT_FALSE(budget.allows(3, 1));
    budget.heapShrank(max);
    budget.heapShrank(1);
    EXPECT_EQ(budget.heapBytes(), 0u);
    EXPECT_EQ(ResourceBudget::Product(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFE00000001u);
    EXPECT_EQ(ResourceBudget::Product(uint64_t(0xFFFFFFFFu) * 0xFFFFFFFFu, 16), max);
    EXPECT_EQ(ResourceBudget::Sum(max - 1, 1), max);
    EXPECT_EQ(ResourceBudget::Sum(max, max), max);
}

#if !defined(_WIN32)
// The default is a quarter of what the process may hold: under an address-space limit smaller
// than the machine's memory, a quarter of that limit.
TEST(ResourceBudgetSetting, TheDefaultFitsAnAddressSpaceLimit)
{
    uint64_t const unlimited = ResourceBudget::DefaultLimit();
    uint64_t const addressSpace = uint64_t(1) << 30;
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        rlimit const limit{addressSpace, addressSpace};
        uint64_t answer = setrlimit(RLIMIT_AS, &limit) == 0 ? ResourceBudget::DefaultLimit() : 0;
        ssize_t const written = write(pipe[1], &answer, sizeof answer);
        _exit(written == sizeof answer ? 0 : 1);
    }
    close(pipe[1]);
    uint64_t limited = 0;
    ssize_t const got = read(pipe[0], &limited, sizeof limited);
    close(pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, ssize_t(sizeof limited));
    EXPECT_EQ(limited, std::min(unlimited, addressSpace / 4));
}
#endif

// The engine's allocator, block by block: growth counts against the budget whichever way it comes
// (a new block or a larger one in place), and once the time bound was seen passed large blocks are
// refused either way while small ones, which the engine's errors are made of, still come.
ScriptDeadline::Clock::time_point s_Now;
ScriptDeadline::Clock::time_point Now()
{
    return s_Now;
}

TEST(ScriptHeapBlocks, GrowthByReallocIsRefusedPastTheBudgetAndLargeBlocksPastTheBound)
{
    ResourceBudget budget(uint64_t(1) << 20);
    ScriptDeadline deadline(std::chrono::seconds(1), Now);
    deadline.setBudget(&budget);
    void* const udata = &deadline;

    void* block = ScriptHeap::Alloc(udata, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(budget.heapBytes(), 1000u);
    EXPECT_EQ(ScriptHeap::Realloc(udata, block, (uint64_t(1) << 20) + 1), nullptr);
    EXPECT_EQ(budget.heapBytes(), 1000u);
    block = ScriptHeap::Realloc(udata, block, 600000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(budget.heapBytes(), 600000u);
    EXPECT_EQ(ScriptHeap::Alloc(udata, 600000), nullptr);

    deadline.arm();
    s_Now += std::chrono::seconds(2);
    EXPECT_FALSE(deadline.seenPassed());
    EXPECT_NE(block = ScriptHeap::Realloc(udata, block, 700000), nullptr) << "refused before the bound was seen";
    ASSERT_TRUE(deadline.passed());
    EXPECT_EQ(ScriptHeap::Realloc(udata, block, 800000), nullptr);
    EXPECT_EQ(ScriptHeap::Alloc(udata, 8192), nullptr);
    void* small = ScriptHeap::Alloc(udata, 64);
    EXPECT_NE(small, nullptr);
    EXPECT_NE(small = ScriptHeap::Realloc(udata, small, 128), nullptr);
    // Shrinking is never refused.
    EXPECT_NE(block = ScriptHeap::Realloc(udata, block, 5000), nullptr);
    EXPECT_EQ(budget.heapBytes(), 5000u + 128u);
    deadline.disarm();
    ScriptHeap::Free(udata, small);
    ScriptHeap::Free(udata, block);
    EXPECT_EQ(budget.heapBytes(), 0u);
}

#if !defined(_WIN32)
// A budget of less than a megabyte is refused with the setting's line and the default used: the
// engine starts, whatever was asked. Each in a child process, which says whether the engine started
// under the default limit; the line is told once per process, so a child of a process that told it
// already tells nothing more.
TEST(ResourceBudgetSetting, ABudgetTooSmallForTheEngineIsRefusedAndTheEngineStarts)
{
    for (char const* megabytes : {"0.001", "0.02", "0.03", "0.04", "0.05", "0.1", "0.5"})
    {
        SCOPED_TRACE(megabytes);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        pid_t const child = fork();
        if (child == 0)
        {
            dup2(pipeEnds[1], 2);
            close(pipeEnds[0]);
            setenv("QX_SCRIPT_MEMORY", megabytes, 1);
            Scripting& host = Scripting::getInstance();
            host.Release();
            host.Init();
            host.Execute("var x = [1, 2, 3].join(); print(x);");
            bool const started = host.GetContext() != nullptr &&
                                 Context::Current().m_ResourceBudget.limit() == ResourceBudget::DefaultLimit();
            host.Release();
            _exit(started ? 0 : 1);
        }
        close(pipeEnds[1]);
        std::string told;
        char buffer[512];
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            told.append(buffer, size_t(got));
        close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << told;
        if (!told.empty())
        {
            EXPECT_EQ(told.rfind("QX_SCRIPT_MEMORY=\"" + std::string(megabytes) + "\" is not a number of megabytes", 0),
                      0u)
                << told;
            EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        }
    }
}
#endif

// A budget of 40 MB: two 1024 x 1024 targets at 32 bits per channel (16 MB each) fit, a third does
// not.
class ResourceBudgetTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        setenv("QX_SCRIPT_MEMORY", "40", 1);
        ScriptTest::SetUp();
        unsetenv("QX_SCRIPT_MEMORY");
    }

    // Runs body, a loop that creates resources without end, as the frame's draw(); answers what
    // the script caught.
    std::string EndlessDraw(std::string const& body)
    {
        Run(VorpScript("var made = [], caught = '', after;\n"
                       "function setup() {}\n"
                       "function draw() {\n"
                       "  try { for (;;) { " +
                       body +
                       " } } catch (e) { caught = String(e); }\n"
                       "  after = 1;\n"
                       "}\n"));
        Run("draw();");
        return Json("caught");
    }
};

TEST_F(ResourceBudgetTest, EndlessCreationStopsAtTheBudgetWithAScriptError)
{
    struct Case
    {
        char const* name;
        char const* megabytes;
        char const* prepare;
        char const* loop;
        int fits; // how many are made before the refusal; 0: not known exactly
    } const cases[] = {
        {"render targets", "40", "", "made.push(QX_initRenderTarget(1024, 1024, 32));", 2},
        {"surfaces read back from a target", "40", "var rt = QX_initRenderTarget(1024, 1024, 8);",
         "made.push(QX_textureToSurface(rt));", 9}, // 4 MB target, 4 MB a surface
        {"textures made from a surface", "40", "var s = QX_textureToSurface(QX_initRenderTarget(1024, 1024, 8));",
         "made.push(QX_surfaceToTexture(s));", 4}, // 8 MB target and surface, 8 MB a texture and its copy
        // Objects without pixels cost what any object costs: 4 KB each.
        {"empty surfaces", "4", "", "made.push(QX_initSurface(1, 1, 8));", 1024},
        {"1x1 targets", "4", "", "made.push(QX_initRenderTarget(1, 1, 8));", 1024},
        {"textures that failed to load", "4", "", "made.push(QX_initTexture('missing.png'));", 1024},
        // A program costs tens of kilobytes in the driver, whatever its text.
        {"shaders", "4", "", "made.push(QX_initShader('s', 'void main() { gl_FragColor = vec4(1.0); }'));", 0},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Host().Release();
        // One megabyte more than the case names: room for the engine's own heap, which counts as well.
        std::string const megabytes = std::to_string(std::atoi(c.megabytes) + 1);
        setenv("QX_SCRIPT_MEMORY", megabytes.c_str(), 1);
        Host().Init();
        unsetenv("QX_SCRIPT_MEMORY");
        uint64_t const limit = uint64_t(std::atoi(megabytes.c_str())) << 20;
        Run(c.prepare);
        std::string const caught = EndlessDraw(c.loop);
        EXPECT_NE(caught.find("RangeError"), std::string::npos) << caught;
        EXPECT_NE(caught.find("QX_SCRIPT_MEMORY"), std::string::npos) << caught;
        std::string const made = Json("made.length");
        // The heap takes part of the extra megabyte: at least as many fit as the case names, and no
        // more than the extra megabyte could hold.
        if (c.fits != 0)
        {
            EXPECT_GE(Number("made.length"), double(c.fits)) << made;
            EXPECT_LE(Number("made.length"), double(c.fits + c.fits / 4 + 1)) << made;
        }
        else
            EXPECT_LE(Number("made.length"), double(limit / ResourceBudget::ShaderBytes));
        EXPECT_EQ(Json("after"), "1");
        EXPECT_LE(Resources().m_ResourceBudget.used(), limit);
        // Released resources give their memory back: the loop makes as many again.
        Run("for (var i = 0; i < made.length; ++i) QX_release(made[i]); made = [];");
        EXPECT_EQ(EndlessDraw(c.loop).empty(), false);
        EXPECT_EQ(Json("made.length"), made);
    }
}

TEST_F(ResourceBudgetTest, AnUncaughtRefusalCostsOneEvaluationAndTheFrameStillRenders)
{
    Run(VorpScript("var frames = 0;\n"
                   "function setup() {}\n"
                   "function draw() { ++frames; var rt = QX_getSequenceRT(); for (;;) QX_initRenderTarget(1024, 1024, "
                   "32); }\n"));
    PrepareFrame(64, 32);
    Run("draw();");
    Run("draw();");
    EXPECT_EQ(Json("frames"), "2");
    // The frame's own target is the plug-in's, not counted, and still usable.
    EXPECT_TRUE(Resources().GetResource<RenderTarget>(Id("QX_getSequenceRT()")).isUsable());
    EXPECT_EQ(ReadTarget8(Id("QX_getSequenceRT()")).size(), size_t(64) * 32 * 4);
}

TEST_F(ResourceBudgetTest, ResizingATargetOrLoadingAnImageCountsToo)
{
    uint8_t const grey[4] = {128, 128, 128, 255};
    AddContent("big.tga", MakeImage(4096, 2048, grey)); // 32 MB as a texture, 32 MB its copy
    AddContent("small.tga", MakeImage(16, 16, grey));
    Run("var small = QX_initTexture('small.tga'); var caught = '';"
        "try { QX_initTexture('big.tga'); } catch (e) { caught = String(e); }");
    EXPECT_NE(Json("caught").find("QX_initTexture"), std::string::npos) << Json("caught");
    // The refused texture is not kept: ids go on from the small one.
    EXPECT_EQ(Json("QX_initTexture('small.tga') - small"), "1");

    // A surface copied into a small target makes the target as large as the surface: 12 MB of
    // storage and 12 MB of copy beside the 12 MB surface, and the 12 MB target it came from.
    Run("var rt = QX_initRenderTarget(1024, 768, 32); var s = QX_textureToSurface(rt);"
        "var target = QX_initRenderTarget(4, 4, 8); caught = '';"
        "try { QX_surfaceCopyTo(s, target, false); } catch (e) { caught = String(e); }");
    EXPECT_NE(Json("caught").find("QX_surfaceCopyTo"), std::string::npos) << Json("caught");
    EXPECT_EQ(Json("QX_getSurfaceDim(target)"), "[4,4,8]");
    Run("QX_release(rt);");
    EXPECT_EQ(Json("QX_surfaceCopyTo(s, target, false)"), "true");
    EXPECT_EQ(Json("QX_getSurfaceDim(target)"), "[1024,768,32]");
}

// Storage within the budget that the driver refuses (a size it cannot hold, or memory it cannot
// find: the offscreen renderer refuses a single texture of 4 GB) is the script's error, not a
// target without storage; nothing is kept or charged, and the next target works.
TEST_F(ResourceBudgetTest, StorageTheDriverRefusesIsAScriptError)
{
    Host().Release();
    setenv("QX_SCRIPT_MEMORY", "1e8", 1);
    Host().Init();
    unsetenv("QX_SCRIPT_MEMORY");
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // What the resources hold, without the engine's heap, which the script's own lines move.
    auto const charged = [this]
    { return Resources().m_ResourceBudget.used() - Resources().m_ResourceBudget.heapBytes(); };
    uint64_t const before = charged();
    Run("var caught = ''; try { QX_initRenderTarget(" + std::to_string(maxSize + 1) +
        ", 1, 8); } catch (e) { caught = String(e); }");
    EXPECT_NE(Json("caught").find("QX_initRenderTarget: the graphics driver refused storage"), std::string::npos)
        << Json("caught");
    EXPECT_EQ(charged(), before);
    EXPECT_EQ(Resources().GetResource<RenderTarget>(0x03000001u).m_GLName, 0u) << "kept";

    Run("var huge = 0; caught = ''; try { huge = QX_initRenderTarget(16384, 16384, 32); }"
        "catch (e) { caught = String(e); }");
    if (Json("caught") == "\"\"")
    {
        RenderTarget& target = Resources().GetResource<RenderTarget>(Id("huge"));
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, target.m_GLName);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 16384) << "usable without storage";
    }
    else
    {
        EXPECT_NE(Json("caught").find("refused storage"), std::string::npos) << Json("caught");
    }
    Run("QX_release(huge); var next = QX_initRenderTarget(8, 8, 32);");
    EXPECT_EQ(Json("QX_getSurfaceDim(next)"), "[8,8,32]");
}

// A resource that already holds most of the budget takes new pixels of the same size, or a little
// more: what it held is given back first, so the copy fits. Surfaces of 2 000 000 and 2 040 000
// bytes, a 9 MB budget: the resource then holds 4 MB (storage and copy of 2 MB) or 4.08 MB.
TEST_F(ResourceBudgetTest, NewPixelsReplaceWhatTheResourceHeld)
{
    struct Case
    {
        char const* name;
        char const* make;
    } const cases[] = {
        {"a render target", "QX_initRenderTarget(4, 4, 8)"},
        {"a texture", "QX_surfaceToTexture(QX_textureToSurface(QX_initRenderTarget(4, 4, 8)))"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Host().Release();
        setenv("QX_SCRIPT_MEMORY", "9", 1);
        Host().Init();
        unsetenv("QX_SCRIPT_MEMORY");
        Run(std::string("var rt = QX_initRenderTarget(1000, 500, 8), same = QX_textureToSurface(rt);"
                        "QX_release(rt); rt = QX_initRenderTarget(1000, 510, 8);"
                        "var larger = QX_textureToSurface(rt); QX_release(rt);"
                        "var target = ") +
            c.make + "; var answers = [];");
        Run("answers.push(QX_surfaceCopyTo(same, target, false));");
        Run("answers.push(QX_surfaceCopyTo(same, target, true));");
        Run("answers.push(QX_surfaceCopyTo(larger, target, false));");
        EXPECT_EQ(Json("answers"), "[true,true,true]");
        EXPECT_EQ(Json("QX_getSurfaceDim(target)"), "[1000,510,8]");
        EXPECT_LE(Resources().m_ResourceBudget.used(), uint64_t(9) << 20);
    }
}

// Resources that fill the budget leave the engine room to make and read its errors: the author reads
// the budget's own message, frame after frame.
TEST_F(ResourceBudgetTest, TheRefusalIsReadableWhenResourcesFillTheBudget)
{
    Run(VorpScript("function setup() {}\n"
                   "function draw() { for (;;) QX_initSurface(1, 1, 8); }\n"));
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        testing::internal::CaptureStderr();
        Run("draw();");
        std::string const told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("QX_SCRIPT_MEMORY"), std::string::npos) << told;
        EXPECT_EQ(told.find("could not be read"), std::string::npos) << told;
        EXPECT_EQ(told.find("alloc failed"), std::string::npos) << told;
    }
    EXPECT_LE(Resources().m_ResourceBudget.used(), uint64_t(40) << 20);
}

} // namespace
