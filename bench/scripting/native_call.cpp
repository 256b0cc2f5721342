// What one call of a QX_ native costs a script, with the time bound's guard around it (the switch
// between script and native time, the check when the call returns), against a plain C function
// called the same way on the same heap: the guard's share is the difference. The loop is evaluated
// through the script host exactly as the plug-in evaluates "draw();".
//
// The Windows build runs it too, under wine, where reading a thread's CPU time is far slower than
// on Linux; Google Benchmark is not built for Windows here, so there it measures with its own loop:
//
//   build-win/bench_native_call.exe   (under wine, see README)

#include "engine/Context.h"
#include "scripting/Scripting.h"

#include <duktape.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace
{

constexpr int kCallsPerEvaluation = 100000;

duk_ret_t Plain(duk_context* ctx)
{
    duk_push_number(ctx, 0.0);
    return 1;
}

// A script host with the plain function beside the natives.
Scripting& Host()
{
    Scripting& host = Scripting::getInstance();
    if (!host.GetContext())
    {
        host.Init();
        duk_push_c_function(host.GetContext(), Plain, 0);
        duk_put_global_string(host.GetContext(), "plain");
    }
    return host;
}

std::string Loop(char const* call)
{
    return "for (var i = 0; i < " + std::to_string(kCallsPerEvaluation) + "; i++) " + call + ";";
}

} // namespace

#if defined(_WIN32)

namespace
{

double NanosecondsPerCall(char const* call)
{
    std::string const loop = Loop(call);
    double best = 1e30;
    for (int round = 0; round < 20; ++round)
    {
        auto const start = std::chrono::steady_clock::now();
        Host().Execute(loop.c_str());
        double const ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        best = ns < best ? ns : best;
    }
    return best / kCallsPerEvaluation;
}

} // namespace

int main()
{
    double const plain = NanosecondsPerCall("plain()");
    double const native = NanosecondsPerCall("QX_getTime()");
    std::printf("plain C function  %8.1f ns per call\n", plain);
    std::printf("QX_getTime        %8.1f ns per call (%.2f x the plain function)\n", native, native / plain);
    Host().Release();
    return 0;
}

#else

#include <benchmark/benchmark.h>

namespace
{

void Calls(benchmark::State& state, char const* call)
{
    std::string const loop = Loop(call);
    for (auto _ : state)
        Host().Execute(loop.c_str());
    state.SetItemsProcessed(state.iterations() * kCallsPerEvaluation);
}

void PlainFunction(benchmark::State& state)
{
    Calls(state, "plain()");
}

void GuardedNative(benchmark::State& state)
{
    Calls(state, "QX_getTime()");
}

BENCHMARK(PlainFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(GuardedNative)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

#endif
