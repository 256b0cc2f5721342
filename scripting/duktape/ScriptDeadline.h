#pragma once
// How long one evaluation of script text may run. The script engine is built with its
// execution-timeout check switched on (cmake/Duktape.cmake); while bytecode runs it asks, every
// few thousand instructions, whether the deadline of its heap has passed, and then stops the
// evaluation with an error that the protected evaluation catches like any other. The engine's own
// loops that run without bytecode (property look-ups of the array built-ins, the string search, the
// regular-expression matcher) ask the same every few thousand steps, and so does every native call,
// so an effect whose setup() or draw() never returns costs one evaluation, not the host.
//
// The bound measures work, not waiting: time is the CPU time of the evaluating thread, so a frame
// takes as long against the bound on a busy machine as on an idle one. Three limits, so that a script
// that never ends is stopped soon while the natives' real work on a large frame is not cut:
// - the script's own time (everything but the time spent inside QX_ natives: bytecode, the engine's
//   built-ins, finalizers, garbage collection, and bytecode that a native calls back into while it
//   converts its arguments) may not pass the bound;
// - the whole evaluation's CPU time may not pass the bound scaled by the frame's pixels over those of
//   a full HD frame (never less than the bound), so an endless loop of natives still ends;
// - the whole evaluation's wall-clock time may not pass kWallFactor times that scaled bound: much of
//   a native's work runs in the graphics driver's own threads while the calling thread waits, which
//   its CPU time does not see. The factor leaves room for a core shared many times over.

#include <chrono>
#include <cstddef>
#include <cstdint>

class ResourceBudget;

class ScriptDeadline
{
public:
    // CPU time of the calling thread.
    struct ThreadClock
    {
        using rep = int64_t;
        using period = std::nano;
        using duration = std::chrono::nanoseconds;
        using time_point = std::chrono::time_point<ThreadClock>;
        static constexpr bool is_steady = true;
        static time_point now();
    };
    using Clock = ThreadClock;
    using WallClock = std::chrono::steady_clock;
    // Where the time comes from; tests hand in clocks they control.
    using TimeSource = Clock::time_point (*)();
    using WallSource = WallClock::time_point (*)();

    // The bound in effect when nothing else is asked for.
    static constexpr std::chrono::milliseconds kDefaultBound{5000};
    // The frame whose natives' work fits the bound itself: larger frames get proportionally more.
    static constexpr uint64_t kBoundPixels = 1920u * 1080u;
    // How many times the scaled bound the whole evaluation may take on the wall clock.
    static constexpr int kWallFactor = 30;

    // The bound the user asked for in the environment variable QX_SCRIPT_TIMEOUT, in seconds
    // (decimals allowed, e.g. "0.5"); the default when it is unset. A value that holds no usable
    // number is refused with one line on standard error, once per process, and the default used.
    static Clock::duration ConfiguredBound();
    // The same, for a given text (null: unset); warned is set when the text was refused.
    static Clock::duration ParseBound(char const* text, bool& refused);

    explicit ScriptDeadline(Clock::duration bound = kDefaultBound, TimeSource now = &Clock::now,
                            WallSource wall = &WallClock::now)
        : m_Bound(bound), m_WholeBound(bound), m_Now(now), m_Wall(wall)
    {
        static_assert(offsetof(ScriptDeadline, m_InNative) == 0, "the engine reads m_InNative first");
    }

    // Starts the clocks for one evaluation made for a frame of framePixels pixels (0 when no frame
    // is being rendered: loading, set-up, user interface).
    void arm(uint64_t framePixels = 0);
    void disarm()
    {
        m_Armed = false;
    }
    bool armed() const
    {
        return m_Armed;
    }

    // Brackets the time spent inside a native: it counts against the whole evaluation only. The
    // answer of enterNative goes back to leaveNative, which restores what ran before the native
    // also when the native left by an error.
    bool enterNative()
    {
        return enter(true);
    }
    void leaveNative(bool before)
    {
        enter(before);
    }
    // Brackets bytecode that the engine runs from inside a native or a built-in: script time again.
    bool callIn()
    {
        return enter(false);
    }
    void callOut(bool before)
    {
        enter(before);
    }
    bool inNative() const
    {
        return m_InNative;
    }

    // True from the end of any limit until disarm: the engine keeps failing the evaluation until it
    // has left every script frame. Reads the clocks.
    bool passed() const;
    // Whether passed() has said so already, without reading the clocks.
    bool seenPassed() const
    {
        return m_Armed && m_Passed;
    }

    // Whether the allocator refuses a large block of bytes (ScriptHeap): once the bound has passed.
    // A loop that makes large blocks (each one zeroed) runs long between the engine's own checks, so
    // the clock is read here too, once per kCheckBytes of large blocks.
    static constexpr uint64_t kCheckBytes = uint64_t(16) << 20;
    bool refusesAllocation(uint64_t bytes)
    {
        if (!m_Armed)
            return false;
        if (m_Passed)
            return true;
        m_Allocated += bytes;
        if (m_Allocated < kCheckBytes)
            return false;
        m_Allocated = 0;
        return passed();
    }

    // The memory budget the heap's allocator counts against, kept here since the deadline is the
    // heap's user data; null for a heap without one.
    void setBudget(ResourceBudget* budget)
    {
        m_Budget = budget;
    }
    ResourceBudget* budget() const
    {
        return m_Budget;
    }

    // The deadline of the heap that runs ctx, null for a heap made without one.
    static ScriptDeadline* Of(struct duk_hthread* ctx);

private:
    // Switches between native and script time; answers what ran before. Bytecode that built-ins
    // call back (each element of a forEach) changes nothing and reads no clock.
    bool enter(bool native)
    {
        bool const before = m_InNative;
        if (native != before)
            switchTo(native);
        return before;
    }
    void switchTo(bool native);

    // First, so that the engine's call-in reads it at the deadline's address (cmake/Duktape.cmake).
    bool m_InNative = false;
    Clock::duration m_Bound;
    Clock::duration m_WholeBound;
    TimeSource m_Now;
    WallSource m_Wall;
    ResourceBudget* m_Budget = nullptr;
    Clock::time_point m_Start{};
    WallClock::time_point m_WallStart{};
    // Time inside natives up to m_Since, and when the running stretch of native or script time began.
    Clock::duration m_NativeTime{};
    Clock::time_point m_Since{};
    // Large blocks allocated since the allocator last read the clock.
    uint64_t m_Allocated = 0;
    bool m_Armed = false;
    mutable bool m_Passed = false;
};
