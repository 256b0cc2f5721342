// Custom UI: EVENT in the effect controls window, the drawing reference of the window's context and
// the plug-in helper suite that a click goes through.

#include "host/Host.h"
#include "host/HostSuites.h"

namespace host
{

namespace
{

PF_Err GetDrawingReference(PF_ContextH context, DRAWBOT_DrawRef* drawing_ref)
{
    PF_Err err;
    Host* host = Host::Serving("GetDrawingReference", err);
    if (!host)
        return err;
    // Any window of this host draws into its one drawing.
    if (!drawing_ref || !context || context->host_reserved != host)
        return PF_Err_BAD_CALLBACK_PARAM;
    *drawing_ref = host->drawing().drawRef();
    return PF_Err_NONE;
}

PF_Err SetClickMode(A_long mode)
{
    PF_Err err;
    Host* host = Host::Serving("SetClickMode", err);
    if (!host)
        return err;
    host->noteClickMode(mode);
    return PF_Err_NONE;
}

const PF_EffectCustomUISuite1 s_CustomUI = {GetDrawingReference};
const PF_PluginHelperSuite2 s_PluginHelper = {nullptr, SetClickMode};

} // namespace

PF_Err Host::event(PF_EventExtra& extra)
{
    std::vector<PF_ParamDef> copies;
    for (std::size_t i = 0; i < m_Params.size(); ++i)
    {
        PF_ParamDef def =
            pointsInFrame(m_Params.at(static_cast<PF_ParamIndex>(i), m_InData.current_time, m_InData.time_scale));
        if (def.param_type == PF_Param_LAYER)
            def.u.layer = PF_LayerDef{};
        // The id word carries the change flags, clear on the way in.
        def.uu.change_flags = 0;
        copies.push_back(def);
    }
    std::vector<PF_ParamDef*> params;
    for (PF_ParamDef& def : copies)
        params.push_back(&def);
    PF_Err err = command(PF_Cmd_EVENT, params.data(), nullptr, &extra);
    takeChangedValues(PF_Cmd_EVENT, copies);
    return err;
}

const PF_EffectCustomUISuite1* EffectCustomUISuiteTable()
{
    return &s_CustomUI;
}
const PF_PluginHelperSuite2* PluginHelperSuiteTable()
{
    return &s_PluginHelper;
}

} // namespace host
