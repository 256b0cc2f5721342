#include "scripting/ScriptErrors.h"

#include "engine/EffectErrors.h"
#include "engine/ResourceBudget.h"
#include "scripting/VorpScript.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// What the engine says of a thrown value: its text and, for an error object, its traceback.
struct Thrown
{
    std::string m_Text;
    std::string m_Stack;
};

// Reads the thrown value, which may be anything a script can throw; run protected, since a script's
// own getters and toString() may throw in turn. No C++ object lives in this frame: an error here
// leaves it by a long jump.
duk_ret_t ReadThrown(duk_context* ctx, void* udata)
{
    Thrown* thrown = static_cast<Thrown*>(udata);
    duk_dup(ctx, 0);
    thrown->m_Text = duk_safe_to_string(ctx, -1);
    if (duk_is_error(ctx, 0))
    {
        duk_get_prop_string(ctx, 0, "stack");
        if (duk_is_string(ctx, -1))
            thrown->m_Stack = duk_get_string(ctx, -1);
    }
    return 0;
}

// Only the traceback of an error object, which the engine makes itself: once the time bound has
// passed the value's own text is not read (it may be script code), and any script code that the
// read reaches is stopped by the engine at once.
duk_ret_t ReadStack(duk_context* ctx, void* udata)
{
    Thrown* thrown = static_cast<Thrown*>(udata);
    if (duk_is_error(ctx, 0))
    {
        duk_get_prop_string(ctx, 0, "stack");
        if (duk_is_string(ctx, -1))
            thrown->m_Stack = duk_get_string(ctx, -1);
    }
    return 0;
}

// The lines of a script as the engine counts them: a line feed, a carriage return (one with the
// line feed after it) and the separators U+2028 and U+2029 each end one.
long ScriptLineEnds(char const* text, std::size_t length)
{
    long count = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        if (text[i] == '\n')
            ++count;
        else if (text[i] == '\r')
            count += i + 1 < length && text[i + 1] == '\n' ? 0 : 1;
        else if (text[i] == '\xe2' && i + 2 < length && text[i + 1] == '\x80' &&
                 (text[i + 2] == '\xa8' || text[i + 2] == '\xa9'))
            ++count;
    }
    return count;
}

struct Frame
{
    std::string m_Name;
    long m_Line = 0;
};

// The script frames of a traceback, innermost first: its lines "    at NAME (eval:LINE) ...". Frames
// of the engine's own C code and of natives name no script line and are left out.
std::vector<Frame> ScriptFrames(std::string const& stack, bool& truncated)
{
    std::vector<Frame> frames;
    truncated = false;
    std::string::size_type p = 0;
    while ((p = stack.find('\n', p)) != std::string::npos)
    {
        ++p;
        std::string::size_type const end = std::min(stack.find('\n', p), stack.size());
        std::string const line = stack.substr(p, end - p);
        truncated = truncated || line.find("[...]") != std::string::npos;
        std::string::size_type const at = line.find("    at ");
        std::string::size_type const place = line.rfind(" (eval:");
        if (at != 0 || place == std::string::npos || place < 7)
            continue;
        Frame frame;
        frame.m_Name = line.substr(7, place - 7);
        frame.m_Line = std::strtol(line.c_str() + place + 7, nullptr, 10);
        frames.push_back(frame);
    }
    return frames;
}

// The name of the callback a call text such as "draw();" or "preRender(640,360,1);" calls, or empty.
std::string CalledName(char const* source)
{
    std::string name;
    for (char const* p = source; *p; ++p)
    {
        char const c = *p;
        bool const letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        bool const digit = c >= '0' && c <= '9';
        if (letter || (digit && !name.empty()))
            name += c;
        else
            return c == '(' ? name : std::string();
    }
    return std::string();
}

// The engine's message with its own " (line N)", which counts the prelude's lines, taken out; a
// message of several lines becomes one.
std::string OneLine(std::string text)
{
    std::string::size_type const line = text.rfind(" (line ");
    if (line != std::string::npos && !text.empty() && text.back() == ')')
        text.erase(line);
    for (char& c : text)
        c = c == '\n' || c == '\r' ? ' ' : c;
    return text;
}

} // namespace

void ScriptErrors::evaluating(char const* source)
{
    if (!IsVorpScript(source))
        return;
    // The wrapped text ends with the closing call of setup() and the defaults behind it.
    std::string const text = source;
    std::string::size_type const call = text.rfind("\nsetup();\n");
    long const prelude = VorpScriptPreludeLines();
    m_SetupCallLine = call == std::string::npos ? 0 : 1 + ScriptLineEnds(source, call + 1);
    m_ScriptLines = call == std::string::npos ? 0 : m_SetupCallLine - 1 - prelude;
}

std::string ScriptErrors::describe(duk_context* ctx, char const* source, bool late, ScriptDeadline* deadline,
                                   bool thrownValue) const
{
    // The protected call takes the copy and leaves nothing behind: the value stack is as it was.
    // Reading runs under the evaluation's bound: a value whose reading passes it is told as the
    // bound.
    Thrown thrown;
    if (thrownValue)
    {
        duk_dup(ctx, -1);
        if (duk_safe_call(ctx, late ? ReadStack : ReadThrown, &thrown, 1, 0) != DUK_EXEC_SUCCESS)
            thrown.m_Text = "an error that could not be read";
        late = late || (deadline && deadline->passed());
    }
    if (late || !thrownValue)
        thrown.m_Text = "RangeError: script time bound passed";
    // The engine says only this when its allocator refused a block: inside the bound, that is the
    // memory budget, which the author can change.
    else if (thrown.m_Text == "Error: alloc failed" && deadline && deadline->budget())
        thrown.m_Text += std::string(" (the script's memory budget of ") +
                         ResourceBudget::InMegabytes(deadline->budget()->limit()).m_Text +
                         " MB, QX_SCRIPT_MEMORY, has no room for it)";

    bool truncated = false;
    std::vector<Frame> const frames = ScriptFrames(thrown.m_Stack, truncated);
    bool const loading = IsVorpScript(source);
    std::string const called = loading ? std::string() : CalledName(source);

    // Where the error happened: in a function of the effect script, or in the evaluated text itself
    // (the effect script while it loads, or a call text such as "draw();").
    bool inScript = loading || frames.size() > 1 || truncated;
    std::string where =
        loading ? "while loading" : "in " + (called.empty() ? std::string("a script call") : called + "()");
    if (loading && !frames.empty() && !truncated && frames.size() > 1 && frames.back().m_Line == m_SetupCallLine)
        where = "in setup()";
    if (loading && truncated)
        for (Frame const& frame : frames)
            if (frame.m_Name == "setup")
                where = "in setup()";

    long line = 0;
    if (!frames.empty() && inScript)
    {
        line = frames.front().m_Line - VorpScriptPreludeLines();
        if (line < 1 || line > m_ScriptLines)
            line = 0;
    }
    std::string const place = line > 0 ? "fx.js:" + std::to_string(line) + ":" : std::string("fx.js:");
    return place + " error " + where + ": " + OneLine(thrown.m_Text);
}

void ScriptErrors::report(duk_context* ctx, char const* source, ScriptDeadline& deadline, bool thrown) const
{
    EffectErrors::Note();
    EffectErrors::Tell(describe(ctx, source, deadline.passed(), &deadline, thrown).c_str());
}

namespace
{

// Whether the global name holds a function. Run protected: the global may be an accessor, whose
// getter is script code that may throw or run on.
struct Lookup
{
    char const* m_Name;
    bool m_Function;
};

duk_ret_t LookUp(duk_context* ctx, void* udata)
{
    Lookup* lookup = static_cast<Lookup*>(udata);
    duk_get_global_string(ctx, lookup->m_Name);
    lookup->m_Function = duk_is_function(ctx, -1) != 0;
    return 0;
}

} // namespace

bool ScriptErrors::missingCallbacks(duk_context* ctx, char const* source, ScriptDeadline& deadline)
{
    m_Missing.clear();
    std::string list;
    for (char const* name : {"draw", "preRender", "updateUIFlags"})
    {
        Lookup lookup{name, false};
        if (duk_safe_call(ctx, LookUp, &lookup, 0, 1) != DUK_EXEC_SUCCESS)
        {
            // What its getter threw, or the bound, is told as an error of the loading; the host's
            // calls of it are left out like those of a missing callback.
            report(ctx, source, deadline, true);
            m_Missing.push_back(name);
        }
        else if (!lookup.m_Function)
        {
            m_Missing.push_back(name);
            list += (list.empty() ? "" : ", ") + std::string(name) + "()";
        }
        duk_pop(ctx);
    }
    if (list.empty())
        return !m_Missing.empty();
    std::size_t const told = std::count(list.begin(), list.end(), '(');
    EffectErrors::Note();
    EffectErrors::Tell(("fx.js: error: the script has no " + list + "; the host's calls of " +
                        (told == 1 ? "it" : "them") + " do nothing")
                           .c_str());
    return true;
}

bool ScriptErrors::toldMissing(duk_context* ctx, char const* source) const
{
    if (m_Missing.empty())
        return false;
    std::string const called = CalledName(source);
    if (called.empty() || std::find(m_Missing.begin(), m_Missing.end(), called) == m_Missing.end())
        return false;
    // Still missing: a script may define a callback later, from another one. One whose look-up
    // fails stays left out, without a word: it was told when the script loaded.
    Lookup lookup{called.c_str(), false};
    bool const read = duk_safe_call(ctx, LookUp, &lookup, 0, 1) == DUK_EXEC_SUCCESS;
    duk_pop(ctx);
    return !read || !lookup.m_Function;
}
