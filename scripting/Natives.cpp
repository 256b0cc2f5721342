/*
 * Shared helpers for the natives: they move numbers between script arrays and float lanes, find
 * sequences and parameters through Context::Current(), and guard the resource memory budget.
 * RequireBudget runs before a resource exists and refuses by a script error that unwinds with
 * longjmp; ChargeBudget records the bytes once the new id is known.
 */
#include "scripting/Natives.h"

#include "engine/Context.h"
#include "engine/Sequence.h"

#include <algorithm>
#include <cstdio>

bool ReadFloatArray(duk_context* ctx, duk_idx_t index, float* out, int count)
{
    if (!duk_is_array(ctx, index))
        return false;
    for (int i = 0; i < count; ++i)
    {
        // Each element is pushed, converted and popped in turn, so the value stack ends as it
        // began; the conversion may call a script's valueOf.
        duk_get_prop_index(ctx, index, duk_uarridx_t(i));
        out[i] = float(duk_to_number(ctx, -1));
        duk_pop(ctx);
    }
    return true;
}

bool StoreFloatLanes(Parameter::Value& value, uint32_t type, float const lanes[4])
{
    // COLOR falls through to POINT and POINT2D, so each type writes just its own lanes: POINT with
    // lanes {1,2,3,9} sets x=1, y=2, z=3 and leaves w alone.
    switch (type)
    {
    case Parameter::FLOAT:
    case Parameter::ANGLE: value.x = lanes[0]; return true;
    case Parameter::COLOR:
        value.w = lanes[3];
        // fall through
    case Parameter::POINT:
        value.z = lanes[2];
        // fall through
    case Parameter::POINT2D:
        value.x = lanes[0];
        value.y = lanes[1];
        return true;
    default: return false;
    }
}

void PushNumberArray(duk_context* ctx, double const* values, int count)
{
    duk_push_array(ctx);
    for (int i = 0; i < count; ++i)
    {
        duk_push_number(ctx, values[i]);
        // -2 is the array, just under the number pushed for it.
        duk_put_prop_index(ctx, -2, duk_uarridx_t(i));
    }
}

Sequence* CurrentSequence()
{
    return Context::Current().GetCurrentSequence();
}

bool HeldByASequence(uint32_t id)
{
    // 0 names nothing, so an empty slot of a sequence never makes id 0 count as held.
    if (id == 0)
        return false;
    for (Sequence const* sequence : Context::Current().m_Sequences)
    {
        if (!sequence)
            continue;
        for (uint32_t held : {sequence->m_RenderTargets[0], sequence->m_RenderTargets[1], sequence->m_InputTextures[0],
                              sequence->m_InputTextures[1]})
        {
            if (held == id)
                return true;
        }
    }
    return false;
}

Parameter* UsableParameter(uint32_t id)
{
    if (!IsKind(id, Kind::Parameter))
        return nullptr;
    Parameter& parameter = Context::Current().GetResource<Parameter>(id);
    // An entry whose m_Id is 0 counts as no parameter.
    return parameter.m_Id != 0 ? &parameter : nullptr;
}

void RequireBudget(duk_context* ctx, char const* native, uint32_t id, uint64_t bytes)
{
    ResourceBudget const& budget = Context::Current().m_ResourceBudget;
    if (budget.allows(id, bytes))
        return;
    // From here on duk_error never returns; a request smaller than ResourceBudget::ObjectBytes,
    // zero included, is reported as ObjectBytes.
    ResourceBudget::Megabytes const limit = ResourceBudget::InMegabytes(budget.limit());
    // A count that stopped at its ceiling is no number of bytes to tell.
    if (bytes == ResourceBudget::Uncountable)
        (void)duk_error(ctx, DUK_ERR_RANGE_ERROR,
                        "%s: more bytes than can be counted would pass the script's resource memory budget of %s MB "
                        "(QX_SCRIPT_MEMORY)",
                        native, limit.m_Text);
    (void)duk_error(ctx, DUK_ERR_RANGE_ERROR,
                    "%s: %llu bytes more would pass the script's resource memory budget of %s MB (QX_SCRIPT_MEMORY)",
                    native, static_cast<unsigned long long>(std::max(bytes, ResourceBudget::ObjectBytes)),
                    limit.m_Text);
}

void ChargeBudget(uint32_t id, uint64_t bytes)
{
    // Id 0, a creation that failed, charges nothing.
    if (id != 0)
        Context::Current().m_ResourceBudget.charge(id, bytes);
}

duk_ret_t StorageRefused(duk_context* ctx, char const* native, uint32_t width, uint32_t height, uint32_t bpc)
{
    // A side past the driver's largest is the one refusal an author can act on by the size alone.
    char why[96] = "";
    // why stays empty unless a side is too large, so otherwise the message ends at the bits per
    // channel.
    if (!Texture::Fits(width, height))
        std::snprintf(why, sizeof why, " (it holds at most %lu pixels a side)",
                      static_cast<unsigned long>(Texture::LargestSide()));
    return duk_error(ctx, DUK_ERR_RANGE_ERROR,
                     "%s: the graphics driver refused storage for %lu x %lu pixels of %lu bits per channel%s", native,
                     static_cast<unsigned long>(width), static_cast<unsigned long>(height),
                     static_cast<unsigned long>(bpc), why);
}
