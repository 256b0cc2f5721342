#pragma once
// How long one evaluation of script text may run. The script engine is built with its
// execution-timeout check switched on (cmake/Duktape.cmake); while bytecode runs it asks, every
// few thousand instructions, whether the deadline of its heap has passed, and then stops the
// evaluation with an error that the protected evaluation catches like any other. The engine's own
// loops that run without bytecode (property look-ups of the array built-ins, the string search, the
// regular-expression matcher) ask the same every few thousand steps, and so does every return from a
// built-in or native call, so an effect whose setup() or draw() never returns costs one evaluation,
// not the host, and a loop of calls that each walk a large operand ends within the bound plus one
// call.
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
//
// Reading a thread's CPU clock is a system call (under wine, tens of microseconds), far too slow for
// every native call or built-in return. A cheap tick counter says when to read it: the CPU clock is
// read once at least kTickInterval ticks have passed since the last reading, on a call's return, a
// switch between script and native time or the engine's own check. Between two readings the CPU time
// is shared between the script and the natives in proportion to the ticks each ran: exact when they
// run on a core alike, and long stretches (a native that quantises a frame) begin or end a reading.
//
// The same deadline keeps the engine's recursion within the thread's stack: the engine's recursion
// points (calls, the compiler, the regular expressions, JSON) fail with a RangeError once less than
// kStackReserve of the evaluating thread's stack is left, whatever thread the host calls on.

#include "scripting/duktape/EngineHooks.h"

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
    // The cheap clock (QxTicks).
    static uint64_t Ticks()
    {
        return QxTicks();
    }
    // Ticks between two readings of the CPU clock: about a millisecond on a counter of 1 to 4 GHz
    // (a few under wine, where a reading costs some 50 microseconds), or in nanoseconds. Small
    // against any bound, large against the cost of a reading.
#if defined(_WIN32)
    static constexpr uint64_t kTickInterval = uint64_t(1) << 23;
#else
    static constexpr uint64_t kTickInterval = uint64_t(1) << 21;
#endif
    // Stack left below the engine's deepest recursion for the natives, the graphics driver and the
    // engine's error handling.
    static constexpr uintptr_t kStackReserve = 192 * 1024;

    // The bound the user asked for in the environment variable QX_SCRIPT_TIMEOUT, in seconds
    // (decimals allowed, e.g. "0.5"); the default when it is unset. A value that holds no usable
    // number is refused with one line on standard error, once per process, and the default used.
    static Clock::duration ConfiguredBound();
    // The same, for a given text (null: unset); warned is set when the text was refused.
    static Clock::duration ParseBound(char const* text, bool& refused);

    // Clocks other than the real ones (a test's) are read at every check, not only when the ticks
    // say time has moved: the test decides when time moves.
    explicit ScriptDeadline(Clock::duration bound = kDefaultBound, TimeSource now = &Clock::now,
                            WallSource wall = &WallClock::now)
        : m_Bound(bound), m_WholeBound(bound), m_Now(now), m_Wall(wall),
          m_TickInterval(now == &Clock::now ? kTickInterval : 0)
    {
        static_assert(offsetof(ScriptDeadline, m_Head) == 0, "the engine reads the head at the deadline's address");
    }

    // Starts the clocks for one evaluation made for a frame of framePixels pixels (0 when no frame
    // is being rendered: loading, set-up, user interface), on the calling thread, whose stack the
    // engine's recursion is then kept within.
    void arm(uint64_t framePixels = 0);
    void disarm()
    {
        m_Armed = false;
        m_Head.stackLimit = 0;
        m_Head.nextRead = kNever;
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
        return m_Head.inNative != 0;
    }

    // True from the end of any limit until disarm: the engine keeps failing the evaluation until it
    // has left every script frame. Reads the clocks.
    bool passed();
    // The same, but reads the CPU clock only when kTickInterval ticks have passed since it was last
    // read; until then it answers what the last reading said. What the engine's hot paths ask.
    bool due()
    {
        if (!m_Armed)
            return false;
        if (m_Passed)
            return true;
        uint64_t const now = Ticks();
        return now >= m_Head.nextRead && passedAt(now);
    }
    // Whether passed() has said so already, without reading the clocks.
    bool seenPassed() const
    {
        return m_Armed && m_Passed;
    }
    // Whether the calling frame is below the stack limit of the armed evaluation.
    bool stackLow() const
    {
        return QX_STACK_LOW(&m_Head);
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
        bool const before = m_Head.inNative != 0;
        if (native != before)
            switchTo(native);
        return before;
    }
    void switchTo(bool native);
    // Reads the CPU clock at now ticks and shares the CPU time since the last reading between the
    // script and the natives.
    void read(uint64_t now);
    // read(now), then whether a limit has passed.
    bool passedAt(uint64_t now);

    static constexpr uint64_t kNever = ~uint64_t(0);

    // First, so that the engine reads it at the deadline's address.
    QxDeadlineHead m_Head{0, 0, kNever};
    Clock::duration m_Bound;
    Clock::duration m_WholeBound;
    TimeSource m_Now;
    WallSource m_Wall;
    uint64_t m_TickInterval;
    ResourceBudget* m_Budget = nullptr;
    Clock::time_point m_Start{};
    WallClock::time_point m_WallStart{};
    // CPU time given to natives up to the last reading, and that reading with its ticks (the next
    // is due at m_Head.nextRead).
    Clock::duration m_NativeTime{};
    Clock::time_point m_ReadTime{};
    uint64_t m_ReadTicks = 0;
    // Ticks spent inside natives since the last reading, and where the running native began.
    uint64_t m_NativeTicks = 0;
    uint64_t m_NativeSince = 0;
    // Large blocks allocated since the allocator last read the clock.
    uint64_t m_Allocated = 0;
    bool m_Armed = false;
    bool m_Passed = false;
};
