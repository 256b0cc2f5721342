#include "engine/Context.h"
#include "scripting/Natives.h"

// The parameter natives. Every native but QX_initParam works on the copy that Context::GetResource
// finds: the current sequence's copy first, the Parameter table otherwise.

namespace
{

duk_ret_t QX_initParam(duk_context* ctx)
{
    duk_idx_t const count = duk_get_top(ctx);
    if (count < 2)
    {
        duk_push_int(ctx, 0);
        return 1;
    }
    char const* name = duk_to_string(ctx, 0);
    uint32_t const type = ArgToUInt(ctx, 1);
    char const* uiName = count >= 3 ? duk_to_string(ctx, 2) : "";

    RequireBudget(ctx, "QX_initParam", 0, 0);
    Context& context = Context::Current();
    uint32_t const id = context.InitResource<Parameter>(name, type, uiName);
    ChargeBudget(id, 0);
    // The new entry of the table, not whatever copy the current sequence may still hold under a
    // reused id.
    auto* table = static_cast<Parameter::Factory*>(context.GetFactory(Kind::Parameter));
    if (Parameter* parameter = table ? table->Find(id) : nullptr)
    {
        // The host adapter uploads the chosen layer into this placeholder.
        if (type == Parameter::LAYER)
            parameter->m_TextureId = context.InitResource<Texture>(2u, 2u, 8u);
        parameter->m_Id = id;
    }
    duk_push_int(ctx, duk_int_t(id));
    return 1;
}

duk_ret_t QX_getParamValue(duk_context* ctx)
{
    Parameter* parameter = UsableParameter(ArgToUInt(ctx, 0));
    if (!parameter)
    {
        duk_push_false(ctx);
        return 1;
    }
    Parameter::Value const& value = parameter->m_Value;
    switch (parameter->m_Type)
    {
    case Parameter::FLOAT:
    case Parameter::ANGLE: duk_push_number(ctx, value.x); return 1;
    case Parameter::POINT:
    {
        double const lanes[3] = {value.x, value.y, value.z};
        PushNumberArray(ctx, lanes, 3);
        return 1;
    }
    case Parameter::COLOR:
    {
        double const lanes[4] = {value.x, value.y, value.z, value.w};
        PushNumberArray(ctx, lanes, 4);
        return 1;
    }
    case Parameter::POINT2D:
    {
        double const lanes[2] = {value.x, value.y};
        PushNumberArray(ctx, lanes, 2);
        return 1;
    }
    case Parameter::LAYER:
        // 0 until the host adapter has uploaded a chosen layer.
        duk_push_int(ctx, value.GetInt() == 0 ? 0 : duk_int_t(parameter->m_TextureId));
        return 1;
    case Parameter::TEXTURE: duk_push_int(ctx, duk_int_t(parameter->m_TextureId)); return 1;
    case Parameter::BOOL:
    case Parameter::POPUP: duk_push_int(ctx, value.GetInt()); return 1;
    default:
        // Types without a value answer with the call's own (integer-converted) argument, the id.
        return 1;
    }
}

duk_ret_t QX_setParamValue(duk_context* ctx)
{
    uint32_t const id = ArgToUInt(ctx, 0);
    Parameter* parameter = UsableParameter(id);
    if (!parameter)
    {
        duk_push_false(ctx);
        return 1;
    }
    // Converting the value may run script code (valueOf, array getters) that releases parameters, so
    // the value is read by type first and the parameter looked up again before it is written.
    uint32_t const type = parameter->m_Type;
    float lanes[4] = {};
    int laneCount = 0;
    uint32_t integer = 0;
    bool store = true;
    switch (type)
    {
    case Parameter::FLOAT:
    case Parameter::ANGLE: lanes[0] = ArgToFloat(ctx, 1); break;
    case Parameter::POINT: laneCount = 3; break;
    case Parameter::COLOR: laneCount = 4; break;
    case Parameter::POINT2D: laneCount = 2; break;
    case Parameter::LAYER:
    case Parameter::TEXTURE:
    case Parameter::BOOL:
    case Parameter::POPUP: integer = ArgToUInt(ctx, 1); break;
    default: store = false; break;
    }
    if (laneCount > 0)
        store = ReadFloatArray(ctx, 1, lanes, laneCount);

    parameter = UsableParameter(id);
    if (store && parameter && parameter->m_Type == type && !StoreFloatLanes(parameter->m_Value, type, lanes))
    {
        if (type == Parameter::LAYER || type == Parameter::TEXTURE)
            parameter->m_TextureId = integer;
        else
            parameter->m_Value.SetInt(int32_t(integer));
    }
    duk_push_true(ctx);
    return 1;
}

duk_ret_t QX_setParamMinMax(duk_context* ctx)
{
    uint32_t const id = ArgToUInt(ctx, 0);
    float const minimum = ArgToFloat(ctx, 1);
    float const maximum = ArgToFloat(ctx, 2);
    Parameter* parameter = UsableParameter(id);
    if (!parameter)
    {
        duk_push_false(ctx);
        return 1;
    }
    // Only float sliders have a range.
    if (parameter->m_Type == Parameter::FLOAT)
    {
        parameter->m_Min.x = minimum;
        parameter->m_Max.x = maximum;
    }
    duk_push_true(ctx);
    return 1;
}

duk_ret_t QX_setParamChoices(duk_context* ctx)
{
    uint32_t const id = ArgToUInt(ctx, 0);
    char const* choices = duk_to_string(ctx, 1);
    Parameter* parameter = UsableParameter(id);
    if (!parameter)
    {
        duk_push_false(ctx);
        return 1;
    }
    // Entries are separated by bars; a text without a bar counts as no entries at all.
    uint32_t bars = 0;
    for (char const* c = choices; *c; ++c)
        bars += *c == '|' ? 1 : 0;
    parameter->m_Choices = choices;
    parameter->m_NumChoices = bars == 0 ? 0 : bars + 1;
    duk_push_true(ctx);
    return 1;
}

duk_ret_t QX_setParamPrecision(duk_context* ctx)
{
    uint32_t const id = ArgToUInt(ctx, 0);
    uint32_t const precision = ArgToUInt(ctx, 1);
    Parameter* parameter = UsableParameter(id);
    if (!parameter)
    {
        duk_push_false(ctx);
        return 1;
    }
    parameter->m_Flags =
        (parameter->m_Flags & ~Parameter::PrecisionMask) | ((precision & 0xFFu) << Parameter::PrecisionShift);
    duk_push_true(ctx);
    return 1;
}

duk_ret_t QX_setParamEnabled(duk_context* ctx)
{
    uint32_t const id = ArgToUInt(ctx, 0);
    bool const enabled = ArgToUInt(ctx, 1) != 0;
    Parameter* parameter = UsableParameter(id);
    if (!parameter)
    {
        duk_push_false(ctx);
        return 1;
    }
    if (enabled)
        parameter->m_Flags &= ~uint32_t(Parameter::Disabled);
    else
        parameter->m_Flags |= Parameter::Disabled;
    duk_push_true(ctx);
    return 1;
}

duk_ret_t QX_setParamFlags(duk_context* ctx)
{
    uint32_t const id = ArgToUInt(ctx, 0);
    // The whole word, precision byte included: converted modulo 2^32 rather than clamped.
    uint32_t const flags = duk_to_uint32(ctx, 1);
    Parameter* parameter = UsableParameter(id);
    if (!parameter)
    {
        duk_push_false(ctx);
        return 1;
    }
    parameter->m_Flags = flags;
    duk_push_true(ctx);
    return 1;
}

duk_ret_t QX_getParamFlags(duk_context* ctx)
{
    Parameter* parameter = UsableParameter(ArgToUInt(ctx, 0));
    if (!parameter)
    {
        duk_push_false(ctx);
        return 1;
    }
    duk_push_int(ctx, duk_int_t(int32_t(parameter->m_Flags)));
    return 1;
}

} // namespace

void InitScriptingParam(duk_context* ctx)
{
    RegisterNative<QX_initParam>(ctx, "QX_initParam", DUK_VARARGS);
    RegisterNative<QX_getParamValue>(ctx, "QX_getParamValue", 1);
    RegisterNative<QX_setParamValue>(ctx, "QX_setParamValue", 2);
    RegisterNative<QX_setParamMinMax>(ctx, "QX_setParamMinMax", 3);
    RegisterNative<QX_setParamChoices>(ctx, "QX_setParamChoices", 2);
    RegisterNative<QX_setParamPrecision>(ctx, "QX_setParamPrecision", 2);
    RegisterNative<QX_setParamEnabled>(ctx, "QX_setParamEnabled", 2);
    RegisterNative<QX_setParamFlags>(ctx, "QX_setParamFlags", 2);
    RegisterNative<QX_getParamFlags>(ctx, "QX_getParamFlags", 1);
}
