// FRAME_SETUP and SMART_PRE_RENDER: output size and origin, or result rectangles and check-outs.

#include "plugin/Quorvix.h"

PF_Err FrameSetup(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*)
{
    return PF_Err_NONE;
}

PF_Err SmartPreRender(PF_InData*, PF_OutData*, PF_PreRenderExtra*)
{
    return PF_Err_NONE;
}
