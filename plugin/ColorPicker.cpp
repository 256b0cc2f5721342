// The colour-picker custom UI of COLOR parameters.

#include "plugin/Quorvix.h"

PF_Err HandleColorUIEvent(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra*)
{
    return PF_Err_NONE;
}
