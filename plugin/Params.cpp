// PARAMS_SETUP, USER_CHANGED_PARAM and UPDATE_PARAMS_UI: the bridge between the script's parameters
// and the host's.

#include "plugin/Quorvix.h"

PF_Err ParamsSetup(PF_InData*, PF_OutData*, PF_ParamDef*[])
{
    return PF_Err_NONE;
}

PF_Err UserChangedParam(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_UserChangedParamExtra const*)
{
    return PF_Err_NONE;
}

PF_Err UpdateParamsUI(PF_InData*, PF_OutData*, PF_ParamDef*[])
{
    return PF_Err_NONE;
}

void UpdateParametersUI(PF_InData*, PF_OutData*, PF_ParamDef*[])
{
}
