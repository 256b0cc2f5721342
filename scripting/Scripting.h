#pragma once

#include "engine/ustl.h"
#include "scripting/ScriptErrors.h"
#include "scripting/duktape/ScriptDeadline.h"

#include <duktape.h>

// Hosts the embedded JavaScript engine in which the effect script runs: one heap with every QX_ native
// registered as a global function, protected evaluation of the texts the plug-in object hands over, and
// the resource context whose life follows the heap's.
class Scripting : public ustl::dynamic_singleton<Scripting>
{
public:
    Scripting() = default;
    // Tears down what Release tears down, so that unloading frees every resource the script made.
    virtual ~Scripting();

    Scripting(Scripting const&) = delete;
    Scripting& operator=(Scripting const&) = delete;

    // A new heap with the natives and print/alert, then a fresh resource context with sequence 0.
    // Callers release first: an existing heap is not destroyed here. The time bound of the heap's
    // evaluations is read from the environment here (ScriptDeadline::ConfiguredBound). A heap that
    // cannot start or hold the globals is given up with one line on standard error; the engine's
    // fatal errors never end the process (the heap is given up instead).
    void Init();
    // Evaluates source as eval code. Syntax errors, thrown errors and running past the time bound end
    // that one evaluation; whatever ran before the error stays in effect. The author reads the error
    // on standard error (ScriptErrors). Does nothing without a heap or without source. framePixels
    // is the size of the frame the call is made for (0 for none), which the time bound of the
    // natives' work grows with (ScriptDeadline).
    void Execute(char const* source, uint64_t framePixels = 0);
    // Destroys the heap (when there is one) and releases the whole resource context.
    void Release();

    // The heap's context handle, null while there is no heap.
    duk_context* GetContext() const
    {
        return m_Context;
    }

    static duk_ret_t QX_getTime(duk_context* ctx);
    static duk_ret_t QX_setOutputExtent(duk_context* ctx);
    static duk_ret_t QX_getContextExtent(duk_context* ctx);
    static duk_ret_t QX_getInputOrigin(duk_context* ctx);
    static duk_ret_t QX_getDownsampleRatio(duk_context* ctx);

private:
    static duk_ret_t RegisterAll(duk_context* ctx, void* self);
    void RegisterNatives();
    // Tells the author why no script runs, and lets the heap go.
    void GiveUp(char const* why);
    // Every call into the engine: runs work with the deadline armed (for a frame of framePixels
    // pixels, 0 for none) and the fatal handler's way back set; false when the engine failed
    // fatally inside it.
    template <class Work>
    bool Enter(Work const& work, uint64_t framePixels = 0);

    duk_context* m_Context = nullptr;
    // The heap's user data: the engine checks it while script code runs.
    ScriptDeadline m_Deadline;
    ScriptErrors m_Errors;
    // The engine failed fatally inside the heap: it is let go without being destroyed.
    bool m_Broken = false;
};
