#include "scripting/duktape/ScriptDeadline.h"

#include <duktape.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <time.h>
#endif

#include <algorithm>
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

namespace
{

// The lowest address of the calling thread's stack, found once per thread.
uintptr_t ThreadStackLow()
{
    thread_local uintptr_t t_Low = 0;
    if (t_Low)
        return t_Low;
#if defined(_WIN32)
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    t_Low = uintptr_t(low);
#elif defined(__APPLE__)
    pthread_t const self = pthread_self();
    t_Low = uintptr_t(pthread_get_stackaddr_np(self)) - pthread_get_stacksize_np(self);
#else
    pthread_attr_t attr;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0)
    {
        pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
    }
    t_Low = uintptr_t(low);
#endif
    return t_Low;
}

// Ticks from since to now; none when the counter seems to have gone back (a thread moved to a core
// whose counter runs slightly behind).
uint64_t TicksSince(uint64_t since, uint64_t now)
{
    return now > since ? now - since : 0;
}

} // namespace

void ScriptDeadline::arm(uint64_t framePixels)
{
    double const scale = framePixels > kBoundPixels ? double(framePixels) / double(kBoundPixels) : 1.0;
    m_WholeBound = std::chrono::duration_cast<Clock::duration>(m_Bound * scale);
    m_Start = m_Now();
    m_WallStart = m_Wall();
    m_ReadTime = m_Start;
    m_ReadTicks = Ticks();
    m_Head.nextRead = m_ReadTicks + m_TickInterval;
    m_NativeTime = Clock::duration::zero();
    m_NativeTicks = 0;
    m_Allocated = 0;
    m_Head.inNative = 0;
    // On a thread with less than twice the reserve left, half of what is left stays in reserve. A
    // thread whose stack is not known is not checked.
    uintptr_t const low = ThreadStackLow();
    uintptr_t const here = uintptr_t(__builtin_frame_address(0));
    uintptr_t const reserve = here > low ? std::min(kStackReserve, (here - low) / 2) : 0;
    m_Head.stackLimit = low && reserve ? low + reserve : 0;
    m_Passed = false;
    m_Armed = true;
}

void ScriptDeadline::switchTo(bool native)
{
    if (m_Armed)
    {
        uint64_t const now = Ticks();
        if (m_Head.inNative)
            m_NativeTicks += TicksSince(m_NativeSince, now);
        m_NativeSince = now;
        m_Head.inNative = native;
        // A reading here also looks at the limits: the check when the call returns comes right
        // after, and would find no reading due.
        if (now >= m_Head.nextRead)
            passedAt(now);
    }
    m_Head.inNative = native;
}

void ScriptDeadline::read(uint64_t now)
{
    uint64_t nativeTicks = m_NativeTicks;
    if (m_Head.inNative)
    {
        nativeTicks += TicksSince(m_NativeSince, now);
        m_NativeSince = now;
    }
    Clock::time_point const time = m_Now();
    Clock::duration const spent = time - m_ReadTime;
    uint64_t const ticks = TicksSince(m_ReadTicks, now);
    if (ticks == 0 ? m_Head.inNative != 0 : nativeTicks >= ticks)
        m_NativeTime += spent;
    else if (nativeTicks > 0)
        m_NativeTime += std::chrono::duration_cast<Clock::duration>(spent * (double(nativeTicks) / double(ticks)));
    m_ReadTime = time;
    m_ReadTicks = now;
    m_NativeTicks = 0;
    m_Head.nextRead = now + m_TickInterval;
}

bool ScriptDeadline::passed()
{
    return m_Armed && (m_Passed || passedAt(Ticks()));
}

bool ScriptDeadline::passedAt(uint64_t now)
{
    read(now);
    Clock::duration const whole = m_ReadTime - m_Start;
    m_Passed = whole - m_NativeTime >= m_Bound || whole >= m_WholeBound ||
               m_Wall() - m_WallStart >= m_WholeBound * kWallFactor;
    if (m_Passed)
        m_Head.nextRead = 0;
    return m_Passed;
}

// The engine's execution-timeout check, named in the configuration the build generates. The heap's
// user data is the deadline of the host that made it; a heap made without one is never stopped.
extern "C" int QxScriptDeadlinePassed(void* udata)
{
    return udata && static_cast<ScriptDeadline*>(udata)->due();
}

// The same, asked by the engine's loops that run without bytecode and when a call of a C function
// returns (cmake/Duktape.cmake). Inside a native the answer is no: the natives' own look-ups and
// calls are not script time, and a native must not be left by an error once it has built objects of
// its own.
extern "C" int QxScriptStepsPassed(void* udata)
{
    auto* deadline = static_cast<ScriptDeadline*>(udata);
    return deadline && !deadline->inNative() && deadline->due();
}

// Bytecode that the engine runs from native code: script time until it returns.
extern "C" int QxScriptCallIn(void* udata)
{
    return udata ? static_cast<ScriptDeadline*>(udata)->callIn() : 0;
}

extern "C" void QxScriptCallOut(void* udata, int before)
{
    if (udata)
        static_cast<ScriptDeadline*>(udata)->callOut(before != 0);
}

#if !defined(__x86_64__) && !defined(__i386__)
extern "C" uint64_t QxMonotonicTicks(void)
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
#endif

ScriptDeadline* ScriptDeadline::Of(duk_hthread* ctx)
{
    duk_memory_functions functions{};
    duk_get_memory_functions(ctx, &functions);
    return static_cast<ScriptDeadline*>(functions.udata);
}
