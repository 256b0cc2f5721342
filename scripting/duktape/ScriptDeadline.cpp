#include "scripting/duktape/ScriptDeadline.h"

#include <duktape.h>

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

void ScriptDeadline::arm(uint64_t framePixels)
{
    double const scale = framePixels > kBoundPixels ? double(framePixels) / double(kBoundPixels) : 1.0;
    m_WholeBound = std::chrono::duration_cast<Clock::duration>(m_Bound * scale);
    m_Start = m_Now();
    m_NativeTime = Clock::duration::zero();
    m_NativeDepth = 0;
    m_Passed = false;
    m_Armed = true;
}

void ScriptDeadline::enterNative()
{
    if (m_NativeDepth++ == 0)
        m_NativeSince = m_Now();
}

void ScriptDeadline::leaveNative()
{
    if (m_NativeDepth > 0 && --m_NativeDepth == 0)
        m_NativeTime += m_Now() - m_NativeSince;
}

bool ScriptDeadline::passed() const
{
    if (!m_Armed)
        return false;
    if (m_Passed)
        return true;
    Clock::time_point const now = m_Now();
    Clock::duration const whole = now - m_Start;
    Clock::duration const inNatives =
        m_NativeTime + (m_NativeDepth > 0 ? now - m_NativeSince : Clock::duration::zero());
    m_Passed = whole >= m_WholeBound || whole - inNatives >= m_Bound;
    return m_Passed;
}

// The engine's execution-timeout check, named in the configuration the build generates, and asked by
// the regular-expression matcher too. The heap's user data is the deadline of the host that made it;
// a heap made without one is never stopped.
extern "C" duk_bool_t QxScriptDeadlinePassed(void* udata)
{
    return udata && static_cast<ScriptDeadline const*>(udata)->passed();
}

ScriptDeadline* ScriptDeadline::Of(duk_hthread* ctx)
{
    duk_memory_functions functions{};
    duk_get_memory_functions(ctx, &functions);
    return static_cast<ScriptDeadline*>(functions.udata);
}
