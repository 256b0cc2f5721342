// EVENT: effect-window events of the parameters in the colour range go to the colour picker.

#include "plugin/Quorvix.h"

#include <algorithm>

PF_Err Event(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output, PF_EventExtra* extra)
{
    if (!extra)
        return PF_Err_NONE;
    // Unsigned, so a negative index is never in range.
    uint32_t const index = uint32_t(extra->effect_win.index);
    if (index < s_ColorsStart || index >= s_PointsStart)
        return PF_Err_NONE;
    PF_Err err = PF_Err_NONE;
    if (std::find(s_arEnabled.begin(), s_arEnabled.end(), index) != s_arEnabled.end())
        err = HandleColorUIEvent(in_data, out_data, params, output, extra);
    extra->out_flags = PF_EO_HANDLED_EVENT;
    return err;
}
