// The per-instance sequence handle: created, set up again, flattened for saving and released.

#include "plugin/IPlugin.h"
#include "plugin/KeptByDesign.h"
#include "plugin/Quorvix.h"
#include "plugin/SequenceData.h"

#include <cstring>

namespace
{

// Effect API versions before 13.9 need FORCE_RERENDER after a set-up from saved data. The two
// numbers are tested separately.
bool NeedsForcedRerender(PF_SpecVersion version)
{
    return version.major < 13 || version.minor <= 8;
}

InstanceState* StateOf(PF_Handle handle)
{
    SequenceData const* data = SequenceData::Of(handle);
    return data ? data->m_State : nullptr;
}

} // namespace

PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data)
{
    AEGP_SuiteHandler suites(in_data->basic_suite);
    SequenceSetdown(in_data, out_data);

    PF_HandleSuite2 const* handles = suites.HandleSuite2();
    PF_Handle handle = handles->NewHandle(SequenceData::HandleSize);
    if (!handle)
        return PF_Err_OUT_OF_MEMORY;
    void* block = handles->LockHandle(handle);
    if (!block)
        return PF_Err_NONE;
    std::memset(block, 0, SequenceData::HandleSize);
    auto* data = static_cast<SequenceData*>(block);
    data->m_State = static_cast<InstanceState*>(GetPlugin(0).initSequenceData());
    out_data->sequence_data = handle;
    handles->UnlockHandle(handle);
    return PF_Err_NONE;
}

PF_Err SequenceResetup(PF_InData* in_data, PF_OutData* out_data)
{
    if (!in_data->sequence_data)
        return PF_Err_NONE;
    AEGP_SuiteHandler suites(in_data->basic_suite);
    PF_HandleSuite2 const* handles = suites.HandleSuite2();
    PF_Handle handle = handles->NewHandle(SequenceData::HandleSize);
    if (!handle)
        return PF_Err_NONE;
    void* block = handles->LockHandle(handle);
    if (!block)
        return PF_Err_NONE;

    // Nothing of the incoming data is kept: the instance starts from fresh state. A state that the
    // incoming handle still names stays allocated with its sequence, as a host may still hold a copy
    // of that handle.
    KeptByDesign(StateOf(in_data->sequence_data));
    IPlugin& plugin = GetPlugin(0);
    std::memset(block, 0, SequenceData::HandleSize);
    auto* data = static_cast<SequenceData*>(block);
    data->m_Resetup = 1;
    data->m_Record = IsPremiere(in_data) ? 0 : 1;
    data->m_State = static_cast<InstanceState*>(plugin.initSequenceData());
    if (void* incoming = *in_data->sequence_data)
    {
        plugin.setSequenceData(data->m_State);
        plugin.unflatten(incoming);
    }
    handles->UnlockHandle(handle);
    out_data->sequence_data = handle;

    if (!IsPremiere(in_data) && NeedsForcedRerender(in_data->version))
        out_data->out_flags |= PF_OutFlag_FORCE_RERENDER;
    UpdateParametersUI(in_data, out_data, nullptr);
    return PF_Err_NONE;
}

PF_Err SequenceFlatten(PF_InData* in_data, PF_OutData* out_data)
{
    if (!in_data->sequence_data)
        return PF_Err_NONE;
    AEGP_SuiteHandler suites(in_data->basic_suite);
    PF_HandleSuite2 const* handles = suites.HandleSuite2();
    PF_Handle handle = handles->NewHandle(SequenceData::HandleSize);
    if (!handle)
        return PF_Err_NONE;
    // The saved form holds no state: a project loaded again starts every instance afresh.
    if (void* block = handles->LockHandle(handle))
    {
        std::memset(block, 0, SequenceData::HandleSize);
        IPlugin& plugin = GetPlugin(0);
        plugin.setSequenceData(StateOf(in_data->sequence_data));
        plugin.flatten(block);
    }
    handles->UnlockHandle(handle);
    out_data->sequence_data = handle;
    return PF_Err_NONE;
}

void SequenceSetdown(PF_InData* in_data, PF_OutData*)
{
    if (!in_data->sequence_data)
        return;
    AEGP_SuiteHandler suites(in_data->basic_suite);
    // The suite first: a host without it gets the error while its handle still names a live
    // instance, not one already freed that a later command would read and free again.
    PF_HandleSuite2 const* handles = suites.HandleSuite2();
    GetPlugin(0).releaseSequenceData(StateOf(in_data->sequence_data));
    handles->DisposeHandle(in_data->sequence_data);
    in_data->sequence_data = nullptr;
}

PF_Err FrameSetdown(PF_InData* in_data, PF_OutData* out_data)
{
    if (!out_data || !out_data->frame_data)
        return PF_Err_NONE;
    AEGP_SuiteHandler suites(in_data->basic_suite);
    suites.HandleSuite2()->DisposeHandle(out_data->frame_data);
    out_data->frame_data = nullptr;
    return PF_Err_NONE;
}
