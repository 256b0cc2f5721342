#include "scripting/duktape/ScriptDeadline.h"

#include <duktape.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

ScriptDeadline::Clock::duration ScriptDeadline::ParseBound(char const* text, bool& refused)
{
    refused = false;
    if (!text || !*text)
        return kDefaultBound;
    char* end = nullptr;
    double const seconds = std::strtod(text, &end);
    // A day is far past any frame; larger values would overflow the clock.
    if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds <= 0.0 || seconds > 86400.0)
    {
        refused = true;
        return kDefaultBound;
    }
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

ScriptDeadline::Clock::duration ScriptDeadline::ConfiguredBound()
{
    char const* text = std::getenv("QX_SCRIPT_TIMEOUT");
    bool refused = false;
    Clock::duration const bound = ParseBound(text, refused);
    // Every load makes a new heap; the setting is told about once.
    static std::once_flag s_Told;
    if (refused)
        std::call_once(s_Told,
                       [text]
                       {
                           std::fprintf(stderr,
                                        "QX_SCRIPT_TIMEOUT=\"%s\" is not a number of seconds above 0 (at most "
                                        "86400); using the default of %g s\n",
                                        text, std::chrono::duration<double>(kDefaultBound).count());
                           std::fflush(stderr);
                       });
    return bound;
}

ScriptDeadline::Clock::time_point ScriptDeadline::ThreadClock::now()
{
#if defined(_WIN32)
    // Kernel and user time in units of 100 ns.
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return time_point{};
    auto const ticks = [](FILETIME const& t) { return (int64_t(t.dwHighDateTime) << 32) | int64_t(t.dwLowDateTime); };
    return time_point(duration((ticks(kernel) + ticks(user)) * 100));
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return time_point(duration(int64_t(now.tv_sec) * 1000000000 + now.tv_nsec));
#endif
}

void ScriptDeadline::arm(uint64_t framePixels)
{
    double const scale = framePixels > kBoundPixels ? double(framePixels) / double(kBoundPixels) : 1.0;
    m_WholeBound = std::chrono::duration_cast<Clock::duration>(m_Bound * scale);
    m_Start = m_Now();
    m_WallStart = m_Wall();
    m_Since = m_Start;
    m_NativeTime = Clock::duration::zero();
    m_Allocated = 0;
    m_InNative = false;
    m_Passed = false;
    m_Armed = true;
}

void ScriptDeadline::switchTo(bool native)
{
    if (m_Armed)
    {
        Clock::time_point const now = m_Now();
        if (m_InNative)
            m_NativeTime += now - m_Since;
        m_Since = now;
    }
    m_InNative = native;
}

bool ScriptDeadline::passed() const
{
    if (!m_Armed)
        return false;
    if (m_Passed)
        return true;
    Clock::time_point const now = m_Now();
    Clock::duration const whole = now - m_Start;
    Clock::duration const inNatives = m_NativeTime + (m_InNative ? now - m_Since : Clock::duration::zero());
    m_Passed =
        whole - inNatives >= m_Bound || whole >= m_WholeBound || m_Wall() - m_WallStart >= m_WholeBound * kWallFactor;
    return m_Passed;
}

// The engine's execution-timeout check, named in the configuration the build generates, and asked by
// the regular-expression matcher too. The heap's user data is the deadline of the host that made it;
// a heap made without one is never stopped.
extern "C" duk_bool_t QxScriptDeadlinePassed(void* udata)
{
    return udata && static_cast<ScriptDeadline const*>(udata)->passed();
}

// The same, asked by the engine's loops that run without bytecode (cmake/Duktape.cmake). Inside a
// native the answer is no: the natives' own look-ups are not script time, and a native must not be
// left by an error once it has built objects of its own.
extern "C" duk_bool_t QxScriptStepsPassed(void* udata)
{
    auto const* deadline = static_cast<ScriptDeadline const*>(udata);
    return deadline && !deadline->inNative() && deadline->passed();
}

// Bytecode that the engine runs from native code: script time until it returns.
extern "C" duk_bool_t QxScriptCallIn(void* udata)
{
    return udata ? static_cast<ScriptDeadline*>(udata)->callIn() : 0;
}

extern "C" void QxScriptCallOut(void* udata, duk_bool_t before)
{
    if (udata)
        static_cast<ScriptDeadline*>(udata)->callOut(before != 0);
}

ScriptDeadline* ScriptDeadline::Of(duk_hthread* ctx)
{
    duk_memory_functions functions{};
    duk_get_memory_functions(ctx, &functions);
    return static_cast<ScriptDeadline*>(functions.udata);
}
