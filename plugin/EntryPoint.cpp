// The module's one export: every host command passes through here, under the entry mutex.

#include "engine/EffectErrors.h"
#include "engine/Utils.h"
#include "sdk/ErrorReportSuite.h"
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
uint32_t s_ErrorsReported = 0;

// Tells a host that offers the error report suite (the host stand-in) of errors the effect met in the
// command; tried once per new error, so a real host, which lacks the suite, is asked no more often.
void ReportEffectErrors(PF_InData const* in_data)
{
    uint32_t const count = EffectErrors::Count();
    if (count == s_ErrorsReported || !in_data || !in_data->basic_suite)
        return;
    A_long const errors = A_long(count - s_ErrorsReported);
    s_ErrorsReported = count;
    void const* table = nullptr;
    if (in_data->basic_suite->AcquireSuite(kQxErrorReportSuite, kQxErrorReportSuiteVersion1, &table) != PF_Err_NONE)
        return;
    if (table)
        static_cast<QxErrorReportSuite1 const*>(table)->EffectErrorsMet(errors);
    in_data->basic_suite->ReleaseSuite(kQxErrorReportSuite, kQxErrorReportSuiteVersion1);
}

// Hands an error line to a host that takes them (the host stand-in, which writes them where its user
// reads them); asked only when there is a line, so a real host, which lacks the suite, is asked no
// more often. False leaves the line to the module's own way of telling it.
bool TellHost(void* context, char const* line)
{
    auto const* in_data = static_cast<PF_InData const*>(context);
    if (!in_data || !in_data->basic_suite)
        return false;
    void const* table = nullptr;
    if (in_data->basic_suite->AcquireSuite(kQxErrorReportSuite, kQxErrorReportSuiteVersion2, &table) != PF_Err_NONE)
        return false;
    bool const told = table && static_cast<QxErrorReportSuite2 const*>(table)->EffectErrorTold(line) == PF_Err_NONE;
    in_data->basic_suite->ReleaseSuite(kQxErrorReportSuite, kQxErrorReportSuiteVersion2);
    return told;
}

// For the length of a command: its error lines go to the host that sent it, and its errors are
// reported on every way out of it. Commands nest when the host renders a layer for a command that
// is still running; the outer command's host gets the lines again afterwards.
class ErrorReport
{
public:
    explicit ErrorReport(PF_InData* in_data)
        : m_InData(in_data), m_Previous(EffectErrors::SetTeller({TellHost, in_data}))
    {
    }
    ~ErrorReport()
    {
        ReportEffectErrors(m_InData);
        EffectErrors::SetTeller(m_Previous);
    }
    ErrorReport(ErrorReport const&) = delete;
    ErrorReport& operator=(ErrorReport const&) = delete;

private:
    PF_InData const* m_InData;
    EffectErrors::Teller m_Previous;
};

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
    ErrorReport report(in_data);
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
