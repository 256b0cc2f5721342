// The frame around every command, with the entry point linked into this program: the caller's GL
// context comes back, thrown errors become codes, and the entry mutex is free afterwards.

#include "CallerContext.h"
#include "TestBundle.h"

#include "engine/OpenGLContext.h"
#include "host/Host.h"
#include "platform/mac/CGL.h"
#include "plugin/Quorvix.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

namespace
{

using host::Host;

// Built once on first call and kept for the whole process, so every test in this file attaches the
// same module path; the script declares one float parameter.
plugintest::TestBundle& Bundle()
{
    static plugintest::TestBundle s_Bundle(
        {{"config.xml", "<MAJOR_VERSION>1</MAJOR_VERSION><MINOR_VERSION>8</MINOR_VERSION><AGEP_ID>Test</AGEP_ID>"
                        "<FEEDBACK>2</FEEDBACK>"},
         {"fx.js", "function setup() { QX_initParam(\"Level\", QX_Type.FLOAT, \"Level\"); }"}});
    return s_Bundle;
}

// Runs the entry point on a second thread; it can only finish when no thread holds the entry mutex.
bool CompletesOnAnotherThread(std::function<void()> const& call)
{
    // The worker keeps its own copy of the shared pointer, so the flag stays valid for it whatever
    // the waiting thread does.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker(
        [call, done]
        {
            call();
            *done = true;
        });
    // The wait is a 30-second poll in 1 ms steps rather than a plain join, because a join on a
    // thread stuck on the entry mutex would hang the whole test run instead of failing it.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!*done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!*done)
    {
        std::fprintf(stderr, "the entry mutex was never given back\n");
        // _Exit ends the process at once without destructors; returning with the worker still
        // joinable would reach std::thread's destructor, which calls std::terminate.
        std::_Exit(EXIT_FAILURE);
    }
    worker.join();
    // The only way out of this function; a timeout never returns, so the callers' EXPECT_TRUE
    // passes whenever it is reached.
    return true;
}

TEST(EntryPoint, TheCallersContextIsCurrentAgainAfterGlobalSetup)
{
    Host host(Host::App::AfterEffects);
    host.attach(EntryPointFunc, Bundle().modulePath());
    CallerContext caller;
    ASSERT_NE(caller.get(), nullptr);

    // The test's own context is made current first, so the check after global setup can tell
    // whether the entry point put it back.
    ASSERT_EQ(CGLSetCurrentContext(caller.get()), kCGLNoError);
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    EXPECT_EQ(host.version(), 0x000C0000u);
    EXPECT_TRUE(s_NeedsPurge);
    EXPECT_EQ(CGLGetCurrentContext(), caller.get());

    // Also when the plug-in's own context cannot be made: the fault is the code 515.
    for (unsigned fault : {unsigned(kCGLStandInNoPixelFormat), unsigned(kCGLStandInNoContext)})
    {
        // Each fault in turn makes the GL platform fail to create the plug-in's context; the
        // faults are cleared straight after the call so later calls succeed again.
        CGLStandInForceFaults(fault);
        EXPECT_EQ(host.globalSetup(), PF_Err_UNKNOWN_EXCEPTION) << fault;
        CGLStandInForceFaults(0);
        EXPECT_EQ(CGLGetCurrentContext(), caller.get()) << fault;
    }

    // A caller without a current context is left without one.
    ASSERT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError);
    // With no context current on entry, the entry point must restore "none" rather than leave its
    // own context current.
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    // Counts every call made through this host, so none of the failing setups let an exception
    // cross the entry point.
    EXPECT_EQ(host.escapedExceptions(), 0);
}

// What the host's callback throws is what a handler throws.
std::function<void()> s_Throw;

// Put in the host's ansi.sprintf slot; the ABOUT command reaches it, so whatever s_Throw throws is
// raised from inside a command handler.
int ThrowingSprintf(A_char*, A_char const*, ...)
{
    s_Throw();
    return 0;
}

TEST(EntryPoint, ThrownErrorsBecomeCodesAndReleaseEverything)
{
    struct Case
    {
        char const* what;
        std::function<void()> thrower;
        PF_Err code;
    };
    // An integer PF_Err thrown comes back as that same code; any other thrown type, including
    // std::exception and a string literal, comes back as PF_Err_UNKNOWN_EXCEPTION.
    Case const cases[] = {
        {"integer 13", [] { throw PF_Err(PF_Err_SUITE_NOT_FOUND); }, PF_Err_SUITE_NOT_FOUND},
        {"integer 516", [] { throw PF_Err(PF_Err_MISSING_SUITE); }, PF_Err_MISSING_SUITE},
        {"standard exception", [] { throw std::runtime_error("no"); }, PF_Err_UNKNOWN_EXCEPTION},
        {"GL fault", [] { throw OpenGLFault(2); }, PF_Err_UNKNOWN_EXCEPTION},
        {"text", [] { throw "no"; }, PF_Err_UNKNOWN_EXCEPTION},
    };

    CallerContext caller;
    // Zero-initialised, so every utility callback except sprintf is null.
    PF_UtilCallbacks utils{};
    utils.ansi.sprintf = ThrowingSprintf;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made current again in each case, so a case that left another context current cannot hide
        // a failure in the next one.
        ASSERT_EQ(CGLSetCurrentContext(caller.get()), kCGLNoError);
        s_Throw = c.thrower;
        PF_InData in{};
        in.utils = &utils;
        in.appl_id = PF_APPL_ID_AFTER_EFFECTS;
        PF_OutData out{};
        EXPECT_EQ(EntryPointFunc(PF_Cmd_ABOUT, &in, &out, nullptr, nullptr, nullptr), c.code);
        EXPECT_EQ(CGLGetCurrentContext(), caller.get());

        // Premiere Pro's ABOUT touches nothing: it only has to get the mutex.
        PF_Err other = -1;
        // After each thrown error a second thread must get the entry mutex; if any way out left it
        // held, the helper ends the process after 30 seconds.
        EXPECT_TRUE(CompletesOnAnotherThread(
            [&other]
            {
                PF_InData premiere{};
                premiere.appl_id = PF_APPL_ID_PREMIERE_PRO;
                PF_OutData answer{};
                // `other` is captured by reference; that is valid because the helper joins the
                // worker before returning.
                other = EntryPointFunc(PF_Cmd_ABOUT, &premiere, &answer, nullptr, nullptr, nullptr);
            }));
        EXPECT_EQ(other, PF_Err_NONE);
    }
}

// An event is marked handled only when its index lies in the half-open range [s_ColorsStart,
// s_PointsStart): with 3..5, indices 3 and 4 are handled while 2, 5 and -1 are not; 3..3 is empty
// and 5..3 is reversed, so neither marks anything.
TEST(EntryPoint, EventsInTheColourRangeAreMarkedHandled)
{
    Host host(Host::App::AfterEffects);
    host.attach(EntryPointFunc, Bundle().modulePath());
    struct Case
    {
        uint32_t colorsStart, pointsStart;
        PF_ParamIndex index;
        bool handled;
    };
    for (Case c : {Case{3, 5, 2, false}, Case{3, 5, 3, true}, Case{3, 5, 4, true}, Case{3, 5, 5, false},
                   Case{3, 5, -1, false}, Case{3, 3, 3, false}, Case{5, 3, 4, false}})
    {
        // The range globals are written directly, overriding whatever parameter set-up stored.
        s_ColorsStart = c.colorsStart;
        s_PointsStart = c.pointsStart;
        PF_EventExtra event{};
        event.event_type = PF_Event_DRAW;
        event.effect_win.index = c.index;
        // Cleared before each call so a flag left by an earlier case cannot pass for this one.
        event.out_flags = 0;
        EXPECT_EQ(host.command(PF_Cmd_EVENT, nullptr, nullptr, &event), PF_Err_NONE);
        EXPECT_EQ(event.out_flags, c.handled ? PF_EO_HANDLED_EVENT : 0)
            << c.colorsStart << ".." << c.pointsStart << " index " << c.index;
    }
    // Process-wide globals: zeroed so later tests start from the values a fresh module has.
    s_ColorsStart = s_PointsStart = 0;
}

} // namespace
