// The module's one export: every host command passes through here, under the entry mutex.

#include "engine/Utils.h"
#include "plugin/CommandFrame.h"
#include "plugin/Quorvix.h"

#if defined(_WIN32)
#include "platform/windows/OptionsPanelCommand.h"
#include "platform/windows/OptionsPanelRequest.h"
#endif

namespace
{

PF_Err Dispatch(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                void* extra)
{
    switch (cmd)
    {
    case PF_Cmd_ABOUT: return About(in_data, out_data);
    case PF_Cmd_GLOBAL_SETUP: return GlobalSetup(in_data, out_data);
    case PF_Cmd_GLOBAL_SETDOWN:
        // The plug-in object, its GL context and its script host live until the process ends.
        return PF_Err_NONE;
    case PF_Cmd_PARAMS_SETUP: return ParamsSetup(in_data, out_data, params);
    case PF_Cmd_SEQUENCE_SETUP: return SequenceSetup(in_data, out_data);
    case PF_Cmd_SEQUENCE_RESETUP: return SequenceResetup(in_data, out_data);
    case PF_Cmd_SEQUENCE_FLATTEN: return SequenceFlatten(in_data, out_data);
    case PF_Cmd_SEQUENCE_SETDOWN: SequenceSetdown(in_data, out_data); return PF_Err_NONE;
    case PF_Cmd_DO_DIALOG: return PF_Err_NONE;
    case PF_Cmd_FRAME_SETUP: return FrameSetup(in_data, out_data, params, output);
    case PF_Cmd_RENDER: return RenderFrame(in_data, out_data, params, output);
    case PF_Cmd_FRAME_SETDOWN: return FrameSetdown(in_data, out_data);
    case PF_Cmd_USER_CHANGED_PARAM:
        return UserChangedParam(in_data, out_data, params, static_cast<PF_UserChangedParamExtra const*>(extra));
    case PF_Cmd_UPDATE_PARAMS_UI: return UpdateParamsUI(in_data, out_data, params);
    case PF_Cmd_EVENT: return Event(in_data, out_data, params, output, static_cast<PF_EventExtra*>(extra));
    case PF_Cmd_SMART_PRE_RENDER: return SmartPreRender(in_data, out_data, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER: return SmartRender(in_data, out_data, params, static_cast<PF_SmartRenderExtra*>(extra));
#if defined(_WIN32)
    // Not a host command: the host stand-in's way to see the options panel.
    case kDrawOptionsPanelCommand: return DrawOptionsPanel(extra);
#endif
    default: return PF_Err_NONE;
    }
}

// Only touched under the entry mutex.
uint32_t s_CommandsBegun = 0;

} // namespace

uint32_t CommandsBegun()
{
    return s_CommandsBegun;
}

extern "C" PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                 PF_LayerDef* output, void* extra)
{
    CommandFrame frame;
    ++s_CommandsBegun;
    try
    {
        return Dispatch(cmd, in_data, out_data, params, output, extra);
    }
    catch (PF_Err err)
    {
        Utils::Log("An exception has been thrown! err = %d\n", int(err));
        return err;
    }
    catch (...)
    {
        Utils::Log("An exception has been thrown! Unknown error!\n");
        return PF_Err_UNKNOWN_EXCEPTION;
    }
}
