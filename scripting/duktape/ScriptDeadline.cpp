#include "scripting/duktape/ScriptDeadline.h"

#include <duktape.h>

#include <cmath>
#include <cstdlib>

ScriptDeadline::Clock::duration ScriptDeadline::ConfiguredBound()
{
    char const* text = std::getenv("QX_SCRIPT_TIMEOUT");
    if (!text || !*text)
        return kDefaultBound;
    char* end = nullptr;
    double const seconds = std::strtod(text, &end);
    // A day is far past any frame; larger values would overflow the clock.
    if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0.0 || seconds > 86400.0)
        return kDefaultBound;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The engine's execution-timeout check, named in the configuration the build generates. The heap's
// user data is the deadline of the host that made it; a heap made without one is never stopped.
extern "C" duk_bool_t QxScriptDeadlinePassed(void* udata)
{
    return udata && static_cast<ScriptDeadline const*>(udata)->passed();
}

bool ScriptDeadline::PassedFor(duk_hthread* ctx)
{
    duk_memory_functions functions{};
    duk_get_memory_functions(ctx, &functions);
    return QxScriptDeadlinePassed(functions.udata) != 0;
}
