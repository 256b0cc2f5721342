#pragma once
// How long one evaluation of script text may run. The script engine is built with its
// execution-timeout check switched on (cmake/Duktape.cmake); while bytecode runs it asks, every
// few thousand instructions, whether the deadline of its heap has passed, and then stops the
// evaluation with an error that the protected evaluation catches like any other. The same question
// is asked at every native call, inside the regular-expression matcher and by the heap's allocator,
// so an effect whose setup() or draw() never returns costs one evaluation, not the host.
//
// Two limits, so that a script that never ends is stopped soon while the natives' real work on a
// large frame is not cut:
// - the script's own time (everything but the time spent inside QX_ natives: bytecode, the engine's
//   built-ins, finalizers, garbage collection) may not pass the bound;
// - the whole evaluation may not pass the bound scaled by the frame's pixels over those of a full HD
//   frame (never less than the bound), so an endless loop of natives still ends.

#include <chrono>
#include <cstdint>

class ScriptDeadline
{
public:
    using Clock = std::chrono::steady_clock;
    // Where the time comes from; tests hand in a clock they control.
    using TimeSource = Clock::time_point (*)();

    // The bound in effect when nothing else is asked for.
    static constexpr std::chrono::milliseconds kDefaultBound{5000};
    // The frame whose natives' work fits the bound itself: larger frames get proportionally more.
    static constexpr uint64_t kBoundPixels = 1920u * 1080u;

    // The bound the user asked for in the environment variable QX_SCRIPT_TIMEOUT, in seconds
    // (decimals allowed, e.g. "0.5"); the default when it is unset. A value that holds no usable
    // number is refused with one line on standard error, once per process, and the default used.
    static Clock::duration ConfiguredBound();
    // The same, for a given text (null: unset); warned is set when the text was refused.
    static Clock::duration ParseBound(char const* text, bool& refused);

    explicit ScriptDeadline(Clock::duration bound = kDefaultBound, TimeSource now = &Clock::now)
        : m_Bound(bound), m_WholeBound(bound), m_Now(now)
    {
    }

    // Starts the clocks for one evaluation made for a frame of framePixels pixels (0 when no frame
    // is being rendered: loading, set-up, user interface).
    void arm(uint64_t framePixels = 0);
    void disarm()
    {
        m_Armed = false;
    }

    // Brackets the time spent inside a native: it counts against the whole evaluation only.
    void enterNative();
    void leaveNative();

    // True from the end of either limit until disarm: the engine keeps failing the evaluation until
    // it has left every script frame.
    bool passed() const;

    // While the error of an evaluation is read and told, the engine must be able to allocate even
    // though the bound has passed.
    void holdRefusals(bool hold)
    {
        m_Holding = hold;
    }
    bool refusesAllocations() const
    {
        return !m_Holding && passed();
    }

    // The deadline of the heap that runs ctx, null for a heap made without one.
    static ScriptDeadline* Of(struct duk_hthread* ctx);

private:
    Clock::duration m_Bound;
    Clock::duration m_WholeBound;
    TimeSource m_Now;
    Clock::time_point m_Start{};
    // Time inside natives that have returned, and when the outermost running native began.
    Clock::duration m_NativeTime{};
    Clock::time_point m_NativeSince{};
    int m_NativeDepth = 0;
    bool m_Armed = false;
    bool m_Holding = false;
    mutable bool m_Passed = false;
};
