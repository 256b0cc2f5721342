// The time bound charges work, not instructions: every function the engine offers a script, called
// in an endless loop with operands that make one call walk much (long strings, an array-like of
// 2^31 - 1 elements, large typed arrays, deep nesting), ends with the bound's error within the
// bound and a half plus one call of the thread's CPU time, and the next evaluation runs. The table
// is read from the engine itself: every function reachable from the global object, its prototypes
// and accessors included, so a built-in the engine gains is tried without a new row.

#include "engine/ResourceBudget.h"
#include "scripting/ScriptHeap.h"
#include "scripting/duktape/ScriptDeadline.h"

#include <duktape.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using Clock = ScriptDeadline::ThreadClock;
using namespace std::chrono_literals;

// The functions reachable from the global object of a fresh heap, each once, nearest first: for each
// its name (such as "String.prototype.indexOf", or "get RegExp.prototype.source" for a getter) and an
// expression that reaches it. The plug-in's own natives and print/alert are left out: their loops
// are tried elsewhere, and these write a line per call.
char const* const kEnumerate = R"(
(function (global) {
  var seen = [], found = [], queue = [[global, '', 'this']];
  function reach(value, name, expression) {
    if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return;
    if (seen.indexOf(value) >= 0) return;
    seen.push(value);
    if (typeof value === 'function') found.push([name, expression]);
    queue.push([value, name, expression]);
  }
  while (queue.length) {
    var entry = queue.shift(), value = entry[0], path = entry[1], expression = entry[2];
    Object.getOwnPropertyNames(value).forEach(function (key) {
      if (path === '' && /^(QX_|print$|alert$)/.test(key)) return;
      var d = Object.getOwnPropertyDescriptor(value, key), name = (path ? path + '.' : '') + key;
      var own = 'Object.getOwnPropertyDescriptor(' + expression + ', ' + JSON.stringify(key) + ')';
      if ('value' in d) reach(d.value, name, own + '.value');
      if (d.get) reach(d.get, 'get ' + name, own + '.get');
      if (d.set) reach(d.set, 'set ' + name, own + '.set');
    });
    reach(Object.getPrototypeOf(value), (path ? path + '.' : '') + '__proto__',
          'Object.getPrototypeOf(' + expression + ')');
  }
  return JSON.stringify(found);
})(this)
)";

struct EngineFunction
{
    std::string name;
    std::string expression;
};

std::vector<EngineFunction> EngineFunctions()
{
    std::vector<EngineFunction> functions;
    duk_context* ctx = duk_create_heap_default();
    if (!ctx)
        return functions;
    if (duk_peval_string(ctx, kEnumerate) == 0)
    {
        duk_json_decode(ctx, -1);
        duk_size_t const count = duk_get_length(ctx, -1);
        for (duk_size_t i = 0; i < count; ++i)
        {
            duk_get_prop_index(ctx, -1, duk_uarridx_t(i));
            duk_get_prop_index(ctx, -1, 0);
            duk_get_prop_index(ctx, -2, 1);
            functions.push_back({duk_get_string(ctx, -2), duk_get_string(ctx, -1)});
            duk_pop_3(ctx);
        }
    }
    duk_destroy_heap(ctx);
    return functions;
}

// Operands that make one call walk much: this and the arguments, built once per heap.
struct Operands
{
    char const* name;
    char const* self;
    char const* arguments;
};

// Large enough that one call walking an operand takes a good part of a millisecond or more, small
// enough to be made quickly.
char const* const kMakeOperands = "var S = ' '.repeat(1 << 19) + 'a'.repeat(1 << 19), P = 'a'.repeat(1 << 12) + 'b';\n"
                                  "var U = '\\u00e9'.repeat(1 << 18), H = { length: 2147483647 };\n"
                                  "var A = new Uint8Array(1 << 21), B = new Float64Array(1 << 18);\n"
                                  "var D = []; for (var i = 0, d = D; i < 10000; i++) d = d[0] = [];\n";

Operands const kOperands[] = {
    {"long strings", "S", "[P, S, 1 << 18]"},
    {"a wide string", "U", "[1 << 17, U]"},
    {"an array-like of 2^31 - 1", "H", "[Math.abs, H, 1]"},
    {"large typed arrays", "A", "[A, 0, B]"},
    {"deep nesting", "D", "[D, D]"},
};

// The engine as the plug-in runs it (its allocator and budget, a deadline as the heap's user data),
// with the operands made under a generous bound and the loops run under a short one.
class BuiltInLoop : public testing::TestWithParam<EngineFunction>
{
protected:
    void SetUp() override
    {
        m_Deadline = ScriptDeadline(10s);
        m_Deadline.setBudget(&m_Budget);
        m_Context = duk_create_heap(ScriptHeap::Alloc, ScriptHeap::Realloc, ScriptHeap::Free, &m_Deadline, nullptr);
        ASSERT_NE(m_Context, nullptr);
        ASSERT_EQ(Evaluate(std::string(kMakeOperands) + "0;"), "0");
        ASSERT_EQ(Evaluate("JSON.stringify([S.length, U.length, A.length, typeof D[0][0]])"),
                  "[1048576,262144,2097152,\"object\"]");
        m_Deadline = ScriptDeadline(kBound);
        m_Deadline.setBudget(&m_Budget);
    }
    void TearDown() override
    {
        if (m_Context)
            duk_destroy_heap(m_Context);
    }

    // What the evaluation of code gave, or "error: " and what it threw.
    std::string Evaluate(std::string const& code)
    {
        m_Deadline.arm();
        bool const failed = duk_peval_string(m_Context, code.c_str()) != 0;
        m_Deadline.disarm();
        std::string const result = (failed ? "error: " : "") + std::string(duk_safe_to_string(m_Context, -1));
        duk_pop(m_Context);
        return result;
    }
    // The CPU time of evaluating code.
    Clock::duration Timed(std::string const& code, std::string& result)
    {
        Clock::time_point const start = Clock::now();
        result = Evaluate(code);
        return Clock::now() - start;
    }

    static constexpr std::chrono::milliseconds kBound{100};
    ResourceBudget m_Budget{uint64_t(1) << 30};
    ScriptDeadline m_Deadline;
    duk_context* m_Context = nullptr;
};

TEST_P(BuiltInLoop, EndsWithinTheBoundPlusOneCall)
{
    std::string const f = GetParam().expression;
    ASSERT_EQ(Evaluate("typeof " + f), "function") << f;
    for (Operands const& operands : kOperands)
    {
        SCOPED_TRACE(GetParam().name + " on " + operands.name);
        std::string const call =
            "try { f.apply(" + std::string(operands.self) + ", " + operands.arguments + "); } catch (e) {}";
        std::string result;
        // One call, as the loop makes it; it may end at the bound itself.
        Clock::duration const once = Timed("var f = " + f + ";\n" + call, result);
        Clock::duration const loop = Timed("var after;\nfor (;;) { " + call + " }\nafter = 1;", result);
        EXPECT_EQ(result, "error: RangeError: execution timeout");
        // The call that was running when the bound passed may also have run a garbage collection,
        // which one call alone need not: room for two calls, and for the clock's steps. The
        // sanitizers' instrumentation makes some paths (throwing, collecting) far slower than one
        // call shows: there the loop must end at the bound, whenever.
#if !defined(QX_SANITIZED)
        EXPECT_LT(loop, kBound * 3 / 2 + 2 * once + 50ms)
            << "one call took " << std::chrono::duration<double>(once).count() << " s";
#else
        (void)loop;
        (void)once;
#endif
        ASSERT_EQ(Evaluate("typeof after"), "undefined");
    }
}

void PrintTo(EngineFunction const& function, std::ostream* out)
{
    *out << function.name;
}

std::string TestName(testing::TestParamInfo<EngineFunction> const& info)
{
    std::string name;
    for (char c : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(EveryFunction, BuiltInLoop, testing::ValuesIn(EngineFunctions()), TestName);

} // namespace
