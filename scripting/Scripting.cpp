#include "scripting/Scripting.h"

#include "engine/Context.h"
#include "engine/EffectErrors.h"
#include "engine/Sequence.h"
#include "scripting/Natives.h"
#include "scripting/PrintAlert.h"
#include "scripting/ScriptHeap.h"
#include "scripting/VorpScript.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// Where the engine's fatal handler goes back to: the entry into the engine that is running, if any.
// A fatal error (an error thrown outside every protected call, which the code here avoids) then
// costs the heap, not the process. The jump must not unwind the frames it leaves: the engine's own
// frames end its fatal path in an endless loop, which an unwinding jump (mingw's longjmp unwinds
// like an exception) runs into. Plain C longjmp restores registers only; on Windows the compiler's
// own pair does the same.
#if defined(_WIN32)
using FatalJump = intptr_t[5];
#else
using FatalJump = std::jmp_buf;
#endif
thread_local FatalJump* t_FatalJump = nullptr;
thread_local char const* t_FatalMessage = nullptr;

[[noreturn]] void Fatal(void*, char const* message)
{
    t_FatalMessage = message;
    if (t_FatalJump)
    {
#if defined(_WIN32)
        __builtin_longjmp(*t_FatalJump, 1);
#else
        std::longjmp(*t_FatalJump, 1);
#endif
    }
    std::fprintf(stderr, "script engine: fatal error: %s\n", message ? message : "");
    std::fflush(stderr);
    std::abort();
}

// Runs work with the fatal handler's way back set; false when the engine failed fatally inside it.
// No object with a destructor may live in this frame.
template <class Work>
bool UnderFatalGuard(Work const& work)
{
    FatalJump jump;
    FatalJump* const outer = t_FatalJump;
#if defined(_WIN32)
    if (__builtin_setjmp(jump) != 0)
#else
    if (setjmp(jump) != 0)
#endif
    {
        t_FatalJump = outer;
        return false;
    }
    t_FatalJump = &jump;
    work();
    t_FatalJump = outer;
    return true;
}

// Ids below the first serial of the first kind name nothing; kinds without a table are ignored, so the
// answer is true whatever the id.
duk_ret_t QX_release(duk_context* ctx)
{
    uint32_t const id = ArgToUInt(ctx, 0);
    // The objects a sequence renders its frames with stay: the frame reads them after the script.
    if (id >= 0x01000000u && !HeldByASequence(id))
    {
        if (Factory* table = Context::Current().GetFactory(id))
            table->Delete(id);
        Context::Current().m_ResourceBudget.forget(id);
    }
    duk_push_true(ctx);
    return 1;
}

} // namespace

Scripting::~Scripting()
{
    Release();
}

void Scripting::Init()
{
    // The resource context first: its budget, which the engine's heap counts against, takes the
    // configured limit here. Even without a heap the plug-in needs the context and sequence 0;
    // Execute then simply runs nothing.
    Context::Current().Init();

    // Our allocator (the budget and the time bound, ScriptHeap) and a fatal handler that gives the
    // heap up instead of ending the process. The user data is what the engine's execution-timeout
    // check, its stack check and the allocator look at. Making the heap is a call into the engine
    // like any other: armed, and guarded against its fatal errors (a block refused while the heap
    // is built).
    m_Deadline = ScriptDeadline(ScriptDeadline::ConfiguredBound());
    m_Deadline.setBudget(&Context::Current().m_ResourceBudget);
    // The globals are made in a protected call: a heap that cannot hold them is given up with one line.
    bool registered = false;
    bool const ok = Enter(
        [this, &registered]
        {
            m_Context = duk_create_heap(ScriptHeap::Alloc, ScriptHeap::Realloc, ScriptHeap::Free, &m_Deadline, Fatal);
            if (m_Context)
            {
                registered = duk_safe_call(m_Context, RegisterAll, this, 0, 1) == 0;
                duk_pop(m_Context);
            }
        });
    if (!ok || !registered)
    {
        m_Broken = !ok;
        GiveUp("cannot start: its memory budget (QX_SCRIPT_MEMORY) is too small");
    }
}

void Scripting::GiveUp(char const* why)
{
    std::string line = std::string("fx.js: error: the script engine ") + why;
    if (t_FatalMessage)
        line += std::string(" (") + t_FatalMessage + ")";
    t_FatalMessage = nullptr;
    line += "; no script runs";
    EffectErrors::Note();
    EffectErrors::Tell(line.c_str());
    // A heap left by its fatal handler may be inconsistent: it is let go without being destroyed.
    if (m_Context && !m_Broken)
        Enter([this] { duk_destroy_heap(m_Context); });
    m_Context = nullptr;
    m_Broken = false;
}

duk_ret_t Scripting::RegisterAll(duk_context*, void* self)
{
    static_cast<Scripting*>(self)->RegisterNatives();
    return 0;
}

void Scripting::RegisterNatives()
{
    InitScriptingParam(m_Context);
    InitScriptingRenderTarget(m_Context);
    InitScriptingShader(m_Context);
    InitScriptingTexture(m_Context);
    InitScriptingSurface(m_Context);

    RegisterNative<Scripting::QX_getTime>(m_Context, "QX_getTime", 0);
    RegisterNative<QX_release>(m_Context, "QX_release", 1);
    RegisterNative<Scripting::QX_setOutputExtent>(m_Context, "QX_setOutputExtent", 2);
    RegisterNative<Scripting::QX_getContextExtent>(m_Context, "QX_getContextExtent", 0);
    RegisterNative<Scripting::QX_getInputOrigin>(m_Context, "QX_getInputOrigin", 0);
    RegisterNative<Scripting::QX_getDownsampleRatio>(m_Context, "QX_getDownsampleRatio", 0);

    duk_print_alert_init(m_Context, 0);
}

template <class Work>
bool Scripting::Enter(Work const& work, uint64_t framePixels)
{
    m_Deadline.arm(framePixels);
    bool const ok = UnderFatalGuard(work);
    m_Deadline.disarm();
    return ok;
}

void Scripting::Execute(char const* source, uint64_t framePixels)
{
    if (!source || !m_Context)
        return;
    // Eval code, protected: compile errors, thrown errors and the engine's timeout error are caught and
    // left on the stack like a completion value, and told to the author. Finalizers that the
    // collection runs are script code too, so the bound covers them as well. An evaluation during
    // which the bound passed is an error even when the script caught what the engine threw. Reading
    // the error (a thrown object's toString() is script code) runs under the same bound. Looking up
    // a callback may run script code too (a getter): each of these is an entry of its own, armed and
    // guarded.
    bool const loading = IsVorpScript(source);
    m_Errors.evaluating(source);
    bool skipped = false;
    bool ok = !loading ? Enter([this, source, &skipped] { skipped = m_Errors.toldMissing(m_Context, source); }) : true;
    if (ok && !skipped)
        ok = Enter(
            [this, source]
            {
                bool const failed = duk_peval_string(m_Context, source) != 0;
                if (failed || m_Deadline.passed())
                    m_Errors.report(m_Context, source, m_Deadline, failed);
                duk_pop(m_Context);
                duk_gc(m_Context, 0);
            },
            framePixels);
    if (ok && !skipped && loading)
        ok = Enter([this, source] { m_Errors.missingCallbacks(m_Context, source, m_Deadline); });
    if (!ok)
    {
        m_Broken = true;
        GiveUp("failed");
    }
}

void Scripting::Release()
{
    if (m_Context)
    {
        // Destroying the heap runs the script's finalizers.
        Enter([this] { duk_destroy_heap(m_Context); });
        m_Context = nullptr;
    }
    Context::Current().Release();
}

duk_ret_t Scripting::QX_getTime(duk_context* ctx)
{
    Sequence* sequence = CurrentSequence();
    duk_push_number(ctx, sequence ? sequence->m_Time : 0.0);
    return 1;
}

duk_ret_t Scripting::QX_setOutputExtent(duk_context* ctx)
{
    // The extent becomes the host's output world and the frame's render target. A world's rows, of
    // four 32-bit floats per pixel at the deepest, have a signed 32-bit length in bytes; the render
    // target (floats as well at the deepest) must fit the script's memory budget beside what the
    // script holds. A size past either is a script error and the frame keeps the layer's size.
    // Sides convert like integers (truncated; text and NaN give 0, which keeps the layer's side),
    // but are not clamped: a side past the limit is refused, never passed on as a smaller one.
    constexpr uint32_t MaxSide = Sequence::MaxOutputSide;
    double const given[2] = {duk_to_number(ctx, 0), duk_to_number(ctx, 1)};
    Sequence* sequence = CurrentSequence();
    if (sequence)
    {
        sequence->m_OutputWidth = 0;
        sequence->m_OutputHeight = 0;
    }
    uint32_t sides[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
    {
        if (given[i] <= -1.0 || given[i] >= double(MaxSide) + 1.0)
            return duk_error(ctx, DUK_ERR_RANGE_ERROR,
                             "QX_setOutputExtent: %.15g x %.15g is no size the host can hold (each side 0 to %lu "
                             "pixels); the frame keeps the layer's size",
                             given[0], given[1], static_cast<unsigned long>(MaxSide));
        sides[i] = given[i] == given[i] ? uint32_t(given[i]) : 0;
    }
    uint64_t const bytes = Texture::StorageBytes(sides[0], sides[1], 32);
    ResourceBudget const& budget = Context::Current().m_ResourceBudget;
    if (!budget.fits(bytes))
        return duk_error(ctx, DUK_ERR_RANGE_ERROR,
                         "QX_setOutputExtent: a frame of %lu x %lu pixels (%llu bytes) would pass the script's "
                         "resource memory budget of %s MB (QX_SCRIPT_MEMORY); the frame keeps the layer's size",
                         static_cast<unsigned long>(sides[0]), static_cast<unsigned long>(sides[1]),
                         static_cast<unsigned long long>(bytes), ResourceBudget::InMegabytes(budget.limit()).m_Text);
    if (sequence)
    {
        sequence->m_OutputWidth = sides[0];
        sequence->m_OutputHeight = sides[1];
    }
    duk_push_true(ctx);
    return 1;
}

duk_ret_t Scripting::QX_getContextExtent(duk_context* ctx)
{
    Context& context = Context::Current();
    double const extent[3] = {double(context.m_CompWidth), double(context.m_CompHeight),
                              double(context.m_CompPixelAspect)};
    PushNumberArray(ctx, extent, 3);
    return 1;
}

duk_ret_t Scripting::QX_getInputOrigin(duk_context* ctx)
{
    Sequence* sequence = CurrentSequence();
    double const origin[2] = {sequence ? double(sequence->m_InputOriginX) : 0.0,
                              sequence ? double(sequence->m_InputOriginY) : 0.0};
    PushNumberArray(ctx, origin, 2);
    return 1;
}

duk_ret_t Scripting::QX_getDownsampleRatio(duk_context* ctx)
{
    Sequence* sequence = CurrentSequence();
    double const ratio[2] = {sequence ? double(sequence->m_DownsampleX) : 0.0,
                             sequence ? double(sequence->m_DownsampleY) : 0.0};
    PushNumberArray(ctx, ratio, 2);
    return 1;
}
