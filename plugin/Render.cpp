// RENDER and SMART_RENDER: one host frame becomes one GPU render.

#include "plugin/Quorvix.h"

PF_Err RenderFrame(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*)
{
    return PF_Err_NONE;
}

PF_Err SmartRender(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_SmartRenderExtra*)
{
    return PF_Err_NONE;
}
