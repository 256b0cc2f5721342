// The suites around parameters: colour values as floats, UI updates of a parameter, and the label
// of the effect's Options button.

#include "host/Host.h"
#include "host/HostSuites.h"

namespace host
{

namespace
{

// Converts the colour's 8-bit channels to the 0..1 range: 255 becomes 1.0 and 128 becomes about
// 0.502.
PF_Err GetFloatingPointColorFromColorDef(PF_ProgPtr effect_ref, const PF_ParamDef* def, PF_PixelFloat* color)
{
    Host* host = Host::FromRef(effect_ref);
    if (!host)
        return PF_Err_BAD_CALLBACK_PARAM;
    // A non-zero result from callError for this callback is returned as is, before the arguments
    // are looked at.
    if (PF_Err err = host->callError("GetFloatingPointColorFromColorDef"))
        return err;
    if (!def || !color || def->param_type != PF_Param_COLOR)
        return PF_Err_BAD_CALLBACK_PARAM;
    const PF_Pixel& v = def->u.color.value;
    *color = PF_PixelFloat{v.alpha / 255.0f, v.red / 255.0f, v.green / 255.0f, v.blue / 255.0f};
    return PF_Err_NONE;
}

PF_Err UpdateParamUI(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* def)
{
    Host* host = Host::FromRef(effect_ref);
    // This callback has no callError check of its own; updateParamUI decides the result.
    return host ? host->updateParamUI(index, def) : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err SetOptionsButtonName(PF_ProgPtr effect_ref, const A_char* name)
{
    Host* host = Host::FromRef(effect_ref);
    if (!host)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (PF_Err err = host->callError("SetOptionsButtonName"))
        return err;
    host->setOptionsButtonName(name);
    return PF_Err_NONE;
}

// Each suite table holds a single function. The accessors below hand out pointers to these tables,
// which live for the whole program.
const PF_ColorParamSuite1 s_ColorParam = {GetFloatingPointColorFromColorDef};
const PF_ParamUtilsSuite s_ParamUtils = {UpdateParamUI};
const PF_EffectUISuite1 s_EffectUI = {SetOptionsButtonName};

} // namespace

const PF_ColorParamSuite1* ColorParamSuiteTable()
{
    return &s_ColorParam;
}
const PF_ParamUtilsSuite* ParamUtilsSuiteTable()
{
    return &s_ParamUtils;
}
const PF_EffectUISuite1* EffectUISuiteTable()
{
    return &s_EffectUI;
}

} // namespace host
