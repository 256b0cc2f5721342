// The script engine within what the host's thread and process can give: its recursion ends with a
// RangeError on a thread of a 512 KB stack (a secondary thread of a small host), and a fatal error
// of the engine costs the heap, never the process, again and again. Built for both deliverables:
// the Windows test runs it under wine, whose thread stacks and long jumps differ.

#include "engine/Context.h"
#include "engine/EffectErrors.h"
#include "scripting/ScriptHeap.h"
#include "scripting/Scripting.h"

#include <duktape.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace
{

// The lines the script host tells on the calling thread.
class Told
{
public:
    Told()
    {
        m_Previous = EffectErrors::SetTeller({Take, this});
    }
    ~Told()
    {
        EffectErrors::SetTeller(m_Previous);
    }
    std::vector<std::string> const& lines() const
    {
        return m_Lines;
    }

private:
    static bool Take(void* context, char const* line)
    {
        static_cast<Told*>(context)->m_Lines.push_back(line);
        return true;
    }
    EffectErrors::Teller m_Previous;
    std::vector<std::string> m_Lines;
};

// Runs work on a new thread whose stack is bytes long, and waits for it.
template <class Work>
void OnThreadWithStack(std::size_t bytes, Work& work)
{
    struct Run
    {
        static void Call(void* argument)
        {
            (*static_cast<Work*>(argument))();
        }
    };
#if defined(_WIN32)
    HANDLE thread = CreateThread(
        nullptr, bytes,
        [](LPVOID argument) -> DWORD
        {
            Run::Call(argument);
            return 0;
        },
        &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void*
                  {
                      Run::Call(argument);
                      return nullptr;
                  },
                  &work),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
#endif
}

std::string Repeat(char const* text, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i)
        repeated += text;
    return repeated;
}

// Each shape recurses in C inside the engine: the regular-expression compiler and matcher, the
// compiler, a native whose argument's valueOf() calls the native again, a sort comparator that
// sorts, and a toString() that converts itself.
TEST(EngineStack, EachRecursionEndsWithARangeErrorOnA512KBThread)
{
    struct Shape
    {
        std::string code;
        // The compiler's frames are small enough in some builds (the Windows one) for this
        // nesting to fit the thread: it may also run to its end there.
        bool mayFit;
    } const shapes[] = {
        {"new RegExp('" + Repeat("(?:", 9990) + "a" + Repeat(")", 9990) + "');", false},
        {"/^(a)*$/.test('" + Repeat("a", 30000) + "');", false},
        {"eval('" + Repeat("[", 2490) + Repeat("]", 2490) + "');", true},
        {"var o = { valueOf: function () { return QX_getSurfaceDim(o); } }; QX_getSurfaceDim(o);", false},
        {"function c(a, b) { [2, 1].sort(c); return a - b; } [2, 1].sort(c);", false},
        {"var t = { toString: function () { return String(t); } }; String(t);", false},
    };
    for (Shape const& shape : shapes)
    {
        SCOPED_TRACE(shape.code.substr(0, 80));
        std::vector<std::string> lines;
        bool next = false;
        auto work = [&]
        {
            Told told;
            Scripting& host = Scripting::getInstance();
            host.Release();
            host.Init();
            host.Execute(("var after;\n" + shape.code + "\nafter = 1;").c_str());
            host.Execute("var next = typeof after === 'undefined';");
            duk_context* ctx = host.GetContext();
            next = ctx && duk_get_global_string(ctx, "next") && duk_get_boolean(ctx, -1);
            if (ctx)
                duk_pop(ctx);
            host.Release();
            lines = told.lines();
        };
        OnThreadWithStack(512 * 1024, work);
        if (shape.mayFit && lines.empty() && !next)
            continue;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("RangeError"), std::string::npos) << lines[0];
        EXPECT_TRUE(next) << "the next evaluation did not run, or the shape ran to its end";
    }
}

duk_ret_t FailFatally(duk_context* ctx)
{
    duk_fatal(ctx, "a fatal error on purpose");
    return 0;
}

// What no content reaches, but a host cannot recover from if it did: the engine's fatal handler. It
// gives the heap up with one line, the call returns, and the next load starts a fresh heap.
TEST(EngineFatal, AFatalErrorCostsTheHeapAndTheNextLoadStartsAfresh)
{
    Scripting& host = Scripting::getInstance();
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        Told told;
        host.Release();
        host.Init();
        ASSERT_NE(host.GetContext(), nullptr);
        duk_push_c_function(host.GetContext(), FailFatally, 0);
        duk_put_global_string(host.GetContext(), "failFatally");
        host.Execute("failFatally();");
        EXPECT_EQ(host.GetContext(), nullptr);
        ASSERT_EQ(told.lines().size(), 1u);
        EXPECT_EQ(told.lines()[0], "fx.js: error: the script engine failed (a fatal error on purpose); no script runs");
        // Without a heap nothing runs, and nothing fails.
        host.Execute("var x = 1;");
        EXPECT_EQ(told.lines().size(), 1u);
    }
    host.Release();
    host.Init();
    host.Execute("var again = 4;");
    duk_context* ctx = host.GetContext();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(duk_get_global_string(ctx, "again"));
    EXPECT_EQ(duk_get_int(ctx, -1), 4);
    duk_pop(ctx);
    host.Release();
}

// A block refused anywhere while the heap is made, its globals registered, the effect script loaded
// and its callbacks looked up: the host goes on, tells at most what failed, and the next load with
// memory to spare runs the script.
TEST(EngineFatal, ARefusedBlockAnywhereInTheLoadCostsThatLoadOnly)
{
    Scripting& host = Scripting::getInstance();
    char const* const script = "function setup() {}\nfunction draw() {}\nfunction preRender() {}\n"
                               "function updateUIFlags() {}\nvar loaded = 1;\n";
    // How many blocks a whole load takes.
    uint64_t blocks = 0;
    for (uint64_t from = 1;; from += from < 200 ? 1 : 7)
    {
        SCOPED_TRACE(from);
        Told told;
        host.Release();
        ScriptHeap::RefuseFrom(from);
        host.Init();
        host.Execute(script);
        ScriptHeap::RefuseFrom(0);
        duk_context* ctx = host.GetContext();
        bool const loaded = ctx && duk_get_global_string(ctx, "loaded");
        if (ctx)
            duk_pop(ctx);
        EXPECT_LE(told.lines().size(), 2u);
        if (loaded && told.lines().empty())
        {
            blocks = from;
            break;
        }
        ASSERT_LT(from, 100000u) << "a load that never succeeds";
    }
    EXPECT_GT(blocks, 100u);
    Told told;
    host.Release();
    host.Init();
    host.Execute(script);
    duk_context* ctx = host.GetContext();
    ASSERT_NE(ctx, nullptr);
    EXPECT_TRUE(duk_get_global_string(ctx, "loaded"));
    duk_pop(ctx);
    EXPECT_TRUE(told.lines().empty());
    host.Release();
}

} // namespace
