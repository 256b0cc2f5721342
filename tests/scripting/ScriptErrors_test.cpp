// The line told for a script error: the callback or the load, the line of the author's own fx.js and
// the message, whatever the script did to fail and however its lines end.

#include "scripting/ScriptErrors.h"
#include "scripting/VorpScript.h"

#include <duktape.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Loads the script as the plug-in does, then evaluates each call; answers the line told for each
// evaluation that failed.
std::vector<std::string> Told(std::string const& script, std::vector<std::string> const& calls)
{
    // Each call gets a fresh heap, so no global left by one case leaks into the next.
    duk_context* ctx = duk_create_heap_default();
    ScriptErrors errors;
    std::vector<std::string> told;
    std::string const wrapped = VorpScript(script);
    // The wrapped script runs first and the calls then follow in order on the same heap, so state
    // such as a counter carries from one draw() to the next.
    std::vector<std::string> texts{wrapped};
    texts.insert(texts.end(), calls.begin(), calls.end());
    for (std::string const& text : texts)
    {
        // The same text is given to evaluating before it runs and to describe after a failure, so
        // the line told can say whether it was the load or a callback.
        errors.evaluating(text.c_str());
        if (duk_peval_string(ctx, text.c_str()) != 0)
            told.push_back(errors.describe(ctx, text.c_str()));
        // duk_peval_string leaves exactly one value, either the result or the error, so one pop
        // empties the stack; the check below also catches describe leaving anything behind.
        duk_pop(ctx);
        EXPECT_EQ(duk_get_top(ctx), 0) << "the value stack is left as it was";
    }
    duk_destroy_heap(ctx);
    return told;
}

TEST(ScriptErrors, NameTheCallbackAndTheAuthorsLine)
{
    struct Case
    {
        char const* what;
        std::string script;
        std::vector<std::string> calls;
        // Holds one entry per evaluation that failed, in order; evaluations that succeed add
        // nothing.
        std::vector<std::string> told;
    } const cases[] = {
        {"a throw at the top of the script",
         "var a = 1;\nthrow new Error('top');\nfunction setup() {}\n",
         {},
         {"fx.js:2: error while loading: Error: top"}},
        {"a function the script calls while loading",
         "function f() {\n  return undefinedThing;\n}\nvar a = f();\nfunction setup() {}\n",
         {},
         {"fx.js:2: error while loading: ReferenceError: identifier 'undefinedThing' undefined"}},
        {"no setup", "var a = 1;\n", {}, {"fx.js: error while loading: ReferenceError: identifier 'setup' undefined"}},
        {"in a function draw() calls, after a good frame",
         "var n = 0;\nfunction setup() {}\nfunction helper() {\n  if (++n == 2) null.x;\n}\nfunction draw() { "
         "helper(); }\n",
         {"draw();", "draw();"},
         {"fx.js:4: error in draw(): TypeError: cannot read property 'x' of null"}},
        {"preRender with its arguments",
         "function setup() {}\nfunction preRender(w, h) { throw new RangeError(w + 'x' + h); }\n",
         {"preRender(640,360,1);"},
         {"fx.js:2: error in preRender(): RangeError: 640x360"}},
        {"a callback the script lacks",
         "function setup() {}\n",
         {"draw();"},
         {"fx.js: error in draw(): ReferenceError: identifier 'draw' undefined"}},
        // A value that is no error object carries no place: only the evaluation is known.
        {"an empty string thrown", "function setup() {\n  throw '';\n}\n", {}, {"fx.js: error while loading: "}},
        {"a message of two lines",
         "function setup() {\n  throw new Error('one\\ntwo');\n}\n",
         {},
         {"fx.js:2: error in setup(): Error: one two"}},
        {"a recursion without end in draw",
         "function setup() {}\nfunction deeper(n) {\n  return 1 + deeper(n + 1);\n}\nfunction draw() { deeper(0); }\n",
         {"draw();"},
         {"fx.js:3: error in draw(): RangeError: callstack limit"}},
        {"CR line ends",
         "var a;\rfunction setup() {\r  a = b;\r}\r",
         {},
         {"fx.js:3: error in setup(): ReferenceError: identifier 'b' undefined"}},
        {"CR LF line ends",
         "var a;\r\nfunction setup() {\r\n  a = b;\r\n}\r\n",
         {},
         {"fx.js:3: error in setup(): ReferenceError: identifier 'b' undefined"}},
        {"a syntax error, then every callback",
         "function setup() {}\nfunction draw() { var = 1; }\n",
         {"draw();"},
         {"fx.js:2: error while loading: SyntaxError: invalid variable declaration",
          "fx.js: error in draw(): ReferenceError: identifier 'draw' undefined"}},
    };
    // The whole vector is compared, so an extra or missing line fails the case; for example, the
    // syntax error case expects both the failed load and the draw() that finds no function.
    for (Case const& c : cases)
        EXPECT_EQ(Told(c.script, c.calls), c.told) << c.what;
}

} // namespace
