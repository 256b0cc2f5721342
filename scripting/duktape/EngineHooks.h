#pragma once
/* What the script engine, built with the edits of cmake/Duktape.cmake, asks of the time bound and of
 * the stack while it runs. Plain C: the engine's configuration includes it. The heap's user data is a
 * ScriptDeadline, or null for a heap that is never stopped; it begins with a QxDeadlineHead, which the
 * engine reads without a call on its hottest paths. */

#include <stdint.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#if defined(__cplusplus)
extern "C"
{
#endif

    struct QxDeadlineHead
    {
        /* Non-zero while a QX_ native runs: bytecode that the engine runs then is the script's time again. */
        unsigned char inNative;
        /* The lowest stack address the engine's recursion may reach on the evaluating thread, leaving room
     * for the natives and the driver below it; 0 while no evaluation is armed. */
        uintptr_t stackLimit;
        /* The tick (QxTicks) from which on the CPU clock is read again: 0 once the bound has passed, all
     * ones while no evaluation is armed. */
        uint64_t nextRead;
    };

/* A cheap clock, only ever compared with itself: the processor's time-stamp counter where there is
 * one (a few nanoseconds, also under wine, where the CPU clock costs tens of microseconds), else the
 * monotonic clock in nanoseconds. */
#if defined(__x86_64__) || defined(__i386__)
    static inline uint64_t QxTicks(void)
    {
        return __rdtsc();
    }
#else
uint64_t QxMonotonicTicks(void);
static inline uint64_t QxTicks(void)
{
    return QxMonotonicTicks();
}
#endif

    /* The engine's execution-timeout check, every few thousand bytecode instructions. */
    int QxScriptDeadlinePassed(void* udata);
    /* Asked by the engine's loops that run without bytecode, every QX_STEPS of their steps, and after
 * every call of a C function (built-in or native) returns once QX_READ_DUE says so: whether the
 * bound has passed. Never inside a native. */
    int QxScriptStepsPassed(void* udata);
    /* Bytecode run from native code: script time until it returns. */
    int QxScriptCallIn(void* udata);
    void QxScriptCallOut(void* udata, int before);

/* Whether the CPU clock is due to be read: a cheap test for the engine's hottest paths. */
#define QX_READ_DUE(udata) ((udata) != 0 && QxTicks() >= ((const struct QxDeadlineHead*)(udata))->nextRead)

/* Whether the bound of the running evaluation is known to have passed, without a clock. */
#define QX_BOUND_PASSED(udata) ((udata) != 0 && ((const struct QxDeadlineHead*)(udata))->nextRead == 0)

/* Whether the running frame is below the evaluation's stack limit. */
#define QX_STACK_LOW(udata)                                                                                            \
    ((udata) != 0 && (uintptr_t)__builtin_frame_address(0) < ((const struct QxDeadlineHead*)(udata))->stackLimit)

#if defined(__cplusplus)
}
#endif
