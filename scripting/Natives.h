#pragma once

#include "engine/Parameter.h"
#include "scripting/duktape/ScriptDeadline.h"

#include <duktape.h>

#include <cstdint>
#include <exception>

class Sequence;

// What every QX_ native shares: registration, argument conversion, id kinds and the current sequence.

// The kind of a resource id is its top byte.
namespace Kind
{
constexpr uint32_t Mask = 0xFF000000u;
constexpr uint32_t Parameter = 0x01000000u;
constexpr uint32_t Shader = 0x02000000u;
constexpr uint32_t RenderTarget = 0x03000000u;
constexpr uint32_t Texture = 0x04000000u;
constexpr uint32_t Surface = 0x06000000u;
} // namespace Kind

inline bool IsKind(uint32_t id, uint32_t kind)
{
    return (id & Kind::Mask) == kind;
}

// The engine is plain C: it unwinds script errors with longjmp, and a C++ exception must never travel
// through its frames. A native that fails with an exception (out of memory while creating a resource)
// ends the evaluation with a script error instead.
//
// The same longjmp is why natives convert all their arguments (conversions may run script code that
// throws) before they build any C++ object with a destructor.
//
// The engine looks at the time bound whenever a call of a C function returns (cmake/Duktape.cmake),
// so a loop of natives that each read back or quantise a whole frame ends within the bound plus one
// call; a native is not started once the bound is known to have passed.
//
// Time inside a native counts against the whole evaluation's bound only, not against the script's
// own time (ScriptDeadline); bytecode it calls back into while converting its arguments is script
// time. The native runs in a protected call so that its end is seen also when it fails with a script
// error (a long jump); the error then goes on to the script unchanged.
template <duk_c_function Native>
duk_ret_t RunNative(duk_context* ctx, void*)
{
    try
    {
        return Native(ctx);
    }
    catch (std::exception const&)
    {
    }
    catch (...)
    {
    }
    return duk_error(ctx, DUK_ERR_ERROR, "native function failed");
}

template <duk_c_function Native>
duk_ret_t GuardedNative(duk_context* ctx)
{
    ScriptDeadline* deadline = ScriptDeadline::Of(ctx);
    if (!deadline)
        return RunNative<Native>(ctx, nullptr);
    if (deadline->seenPassed())
        return duk_error(ctx, DUK_ERR_RANGE_ERROR, "script time bound passed");
    bool const before = deadline->enterNative();
    duk_int_t const result = duk_safe_call(ctx, RunNative<Native>, nullptr, duk_get_top(ctx), 1);
    deadline->leaveNative(before);
    if (result != DUK_EXEC_SUCCESS)
        return duk_throw(ctx);
    return 1;
}

// Makes Native the global function name. argumentCount is fixed (missing arguments arrive as undefined,
// extra ones are dropped) or DUK_VARARGS (the native sees exactly what the script passed).
template <duk_c_function Native>
void RegisterNative(duk_context* ctx, char const* name, duk_idx_t argumentCount)
{
    duk_push_global_object(ctx);
    duk_push_c_function(ctx, GuardedNative<Native>, argumentCount);
    duk_put_prop_string(ctx, -2, name);
    duk_pop(ctx);
}

// Ids, integers and enumerations: the engine's integer conversion (undefined, NaN and non-numeric text
// give 0; truncated towards zero and clamped to the signed 32-bit range), taken as unsigned.
inline uint32_t ArgToUInt(duk_context* ctx, duk_idx_t index)
{
    return uint32_t(duk_to_int(ctx, index));
}

inline float ArgToFloat(duk_context* ctx, duk_idx_t index)
{
    return float(duk_to_number(ctx, index));
}

// When the value at index is an array, its first count elements as floats (missing elements read as
// NaN) and true; otherwise false and out untouched.
bool ReadFloatArray(duk_context* ctx, duk_idx_t index, float* out, int count);

void PushNumberArray(duk_context* ctx, double const* values, int count);

// Writes the float lanes of a FLOAT, ANGLE, POINT, POINT2D or COLOR value and answers true; other
// types are left to the caller and answer false.
bool StoreFloatLanes(Parameter::Value& value, uint32_t type, float const lanes[4]);

// The sequence the plug-in object selected for the call being served; null only when the resource
// context names no live sequence.
Sequence* CurrentSequence();

// Whether id names one of the objects a sequence renders its frames with (its render targets, its
// input textures): those belong to the plug-in, and the frame relies on their size and depth.
bool HeldByASequence(uint32_t id);

// Null unless id is of the parameter kind and names a parameter (the current sequence's copy first).
Parameter* UsableParameter(uint32_t id);

// The script's memory budget (Context::m_ResourceBudget): refuses, as a script error naming the
// native, letting the resource id (0 for one still to be made) hold bytes (ResourceBudget::ObjectBytes
// at least). Call it before anything with a destructor is made: the error unwinds with longjmp.
void RequireBudget(duk_context* ctx, char const* native, uint32_t id, uint64_t bytes);
// The resource id holds what its footprint says from now on.
void ChargeBudget(uint32_t id, uint64_t bytes);
// Ends the call with a script error naming the native: the graphics driver gave no storage to
// width x height pixels of bpc bits per channel (out of memory, or a size it cannot hold).
duk_ret_t StorageRefused(duk_context* ctx, char const* native, uint32_t width, uint32_t height, uint32_t bpc);

// Registration of the native groups, in the order the script host calls them.
void InitScriptingParam(duk_context* ctx);
void InitScriptingRenderTarget(duk_context* ctx);
void InitScriptingShader(duk_context* ctx);
void InitScriptingTexture(duk_context* ctx);
void InitScriptingSurface(duk_context* ctx);
