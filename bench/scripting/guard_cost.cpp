// What the time bound and the memory budget cost the script engine: string building, allocation,
// regular expressions and the array built-ins, each one evaluation of a small script per iteration.
// The same program is built twice: bench_guard_cost runs the engine as the plug-in does (the patched
// engine with its step counters and clock reads, the budget's allocator with an armed deadline), and
// bench_guard_cost_unguarded the engine as shipped with the same allocator and a deadline never
// armed: what differs is the time bound's guard alone. The two should stay within 2% of each other.
// Each workload runs a fixed number of iterations, so that on a busy machine the instruction counts
// of the two compare instead of their times:
//
//   cmake --build build --target bench_guard_cost bench_guard_cost_unguarded
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null build/bench/scripting/bench_guard_cost
//       --benchmark_filter=Strings
//   (the same for bench_guard_cost_unguarded, and per workload)

#include <benchmark/benchmark.h>

#include <duktape.h>

#include <cstdio>
#include <cstdlib>

#include "engine/ResourceBudget.h"
#include "scripting/ScriptHeap.h"
#include "scripting/duktape/ScriptDeadline.h"

namespace
{

class Engine
{
public:
    Engine()
    {
        m_Deadline.setBudget(&m_Budget);
        m_Context = duk_create_heap(ScriptHeap::Alloc, ScriptHeap::Realloc, ScriptHeap::Free, &m_Deadline, nullptr);
        if (!m_Context)
            std::abort();
    }
    ~Engine()
    {
        duk_destroy_heap(m_Context);
    }

    void run(char const* source)
    {
#if !defined(QX_UNGUARDED)
        m_Deadline.arm();
#endif
        if (duk_peval_string(m_Context, source) != 0)
        {
            std::fprintf(stderr, "%s\n", duk_safe_to_string(m_Context, -1));
            std::abort();
        }
        duk_pop(m_Context);
#if !defined(QX_UNGUARDED)
        m_Deadline.disarm();
#endif
    }

private:
    ResourceBudget m_Budget{uint64_t(1) << 30};
    ScriptDeadline m_Deadline{std::chrono::seconds(60)};
    duk_context* m_Context = nullptr;
};

// Enough for a steady figure; fixed, so that instruction counts compare.
constexpr benchmark::IterationCount kIterations = 20;

void Run(benchmark::State& state, char const* source)
{
    Engine engine;
    for (auto _ : state)
        engine.run(source);
}

// Strings built piece by piece, joined, split and searched.
void Strings(benchmark::State& state)
{
    Run(state, "var s = '', parts = [], total = 0;"
               "for (var i = 0; i < 20000; i++) {"
               "  s += 'ab' + i; parts.push('x' + i); if (s.length > 2000) { total += s.length; s = ''; } }"
               "var joined = parts.join(',');"
               "var found = 0; for (var j = 0; j < 200; j++) found += joined.indexOf('x' + (j * 97)) >= 0;"
               "joined.split(',').length + s.length + found;");
}

// Objects, arrays and buffers made and dropped, small and of several kilobytes.
void Allocation(benchmark::State& state)
{
    Run(state, "var keep = [];"
               "for (var i = 0; i < 20000; i++) { var o = { a: i, b: [i, i + 1], c: 'k' + i }; keep[i & 255] = o; }"
               "for (var k = 0; k < 2000; k++) { keep[k & 255] = new Uint8Array(8192); }"
               "keep.length;");
}

// Matching, replacing and splitting with regular expressions.
void RegularExpressions(benchmark::State& state)
{
    Run(state, "var text = ''; for (var i = 0; i < 400; i++) text += 'word' + i + ' other' + i + ', ';"
               "var n = 0; for (var r = 0; r < 20; r++) {"
               "  var re = /(\\w+)(\\d+)\\s(\\w+)/g, m; while ((m = re.exec(text)) !== null) n++;"
               "  n += text.replace(/o(\\w)/g, '$1').length + text.split(/,\\s*/).length; }"
               "n;");
}

// The array built-ins that walk their objects in C.
void ArrayBuiltIns(benchmark::State& state)
{
    Run(state, "var a = []; for (var i = 0; i < 5000; i++) a.push(i * 7 % 5000);"
               "var n = 0; for (var r = 0; r < 100; r++) { n += a.indexOf(4999 - r) + a.lastIndexOf(r);"
               "  a.forEach(function (v) { n += v & 1; }); }"
               "n + a.slice().sort().join('').length;");
}

BENCHMARK(Strings)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(Allocation)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(RegularExpressions)->Unit(benchmark::kMillisecond)->Iterations(kIterations);
BENCHMARK(ArrayBuiltIns)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

} // namespace

BENCHMARK_MAIN();
