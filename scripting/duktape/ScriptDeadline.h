#pragma once
// How long one evaluation of script text may run. The script engine is built with its
// execution-timeout check switched on (cmake/Duktape.cmake); while bytecode runs it asks, every
// so many instructions, whether the deadline of its heap has passed, and then stops the
// evaluation with an error that the protected evaluation catches like any other. So an effect whose
// setup() or draw() never returns costs one evaluation, not the host.

#include <chrono>

class ScriptDeadline
{
public:
    using Clock = std::chrono::steady_clock;

    // The bound in effect when nothing else is asked for.
    static constexpr std::chrono::milliseconds kDefaultBound{5000};

    // The bound the user asked for in the environment variable QX_SCRIPT_TIMEOUT, in seconds
    // (decimals allowed, e.g. "0.5"); the default when it is unset or holds no positive number.
    static Clock::duration ConfiguredBound();

    explicit ScriptDeadline(Clock::duration bound = kDefaultBound) : m_Bound(bound) {}

    // Starts the clock for one evaluation.
    void arm()
    {
        m_End = Clock::now() + m_Bound;
        m_Armed = true;
    }
    void disarm()
    {
        m_Armed = false;
    }
    // True from the end of the bound until disarm: the engine keeps failing the evaluation until it
    // has left every script frame.
    bool passed() const
    {
        return m_Armed && Clock::now() >= m_End;
    }

    // Whether the deadline of the heap that runs ctx has passed; false for a heap made without one.
    static bool PassedFor(struct duk_hthread* ctx);

private:
    Clock::duration m_Bound;
    Clock::time_point m_End{};
    bool m_Armed = false;
};
