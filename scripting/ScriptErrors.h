#pragma once

#include "scripting/duktape/ScriptDeadline.h"

#include <duktape.h>

#include <string>
#include <vector>

// Tells the effect's author about errors of the script: one line each on standard error, as alert()
// writes there, naming the callback that failed (or "loading" while the script itself is evaluated),
// the error's message and its line in the author's own fx.js, through EffectErrors::Tell (which
// says where the line goes on each platform). A real host is told nothing.
class ScriptErrors
{
public:
    // Called before each evaluation: the effect script (the text VorpScript made) tells where the
    // author's lines lie, for the errors of this evaluation and of the callbacks it defines.
    void evaluating(char const* source);
    // Writes the line for the error at the top of the value stack, left by evaluating source under
    // deadline. thrown: the value is what the evaluation threw; otherwise the evaluation returned,
    // but its time bound passed on the way (a script that caught the engine's error), and the value
    // is not read. Once the bound has passed, whatever the engine threw (its timeout, a refused
    // allocation inside a built-in, the matcher's step limit) the author reads the bound.
    void report(duk_context* ctx, char const* source, ScriptDeadline& deadline, bool thrown) const;
    // The line report writes, without its line end. late: the bound had passed before the error is
    // read; only the traceback of an error object is read then. deadline (null: none) bounds the
    // reading of the value, which may run script code (a thrown object's toString()).
    std::string describe(duk_context* ctx, char const* source, bool late = false, ScriptDeadline* deadline = nullptr,
                         bool thrown = true) const;

    // After the effect script source was evaluated: when callbacks the host calls are missing (the
    // script failed to load, or never defined them), says once which, counts it as an error and
    // answers true. Looking one up may run script code (a getter in its place), under deadline: what
    // that throws is told as an error of the loading, and the callback is taken as missing.
    bool missingCallbacks(duk_context* ctx, char const* source, ScriptDeadline& deadline);
    // Whether source calls a callback that missingCallbacks told of and that is still missing: the
    // call is then left out, instead of saying the same every frame.
    bool toldMissing(duk_context* ctx, char const* source) const;

private:
    std::vector<std::string> m_Missing;
    // Lines of the evaluated effect script: the closing call of setup(), and the author's last line.
    long m_SetupCallLine = 0;
    long m_ScriptLines = 0;
};
