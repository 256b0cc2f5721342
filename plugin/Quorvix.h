#pragma once
// The host glue: the command handlers behind EntryPointFunc and the state they share. Every handler
// runs under the entry mutex, so the statics below are only ever used by one thread at a time.

#include "sdk/Effect.h"

#include <cstdint>
#include <map>
#include <vector>

// Set at global set-up when the configuration asks for fed-back frames: adds "PurgeId" and "Purge".
extern bool s_NeedsPurge;

// Host parameter indices written by PARAMS_SETUP; 0 means none yet.
extern uint32_t s_ParamsNum;
extern uint32_t s_ParamsStart;
extern uint32_t s_PointsStart;
extern uint32_t s_ColorsStart;
extern uint32_t s_LayersStart;
extern uint32_t s_Points2Start;
extern uint32_t s_TextureStart;
extern uint32_t s_PathsStart;
extern uint32_t s_BoolsStart;
extern uint32_t s_PopupsStart;
extern uint32_t s_AngleStart;

// Plug-in parameter index <-> host parameter index.
extern std::map<unsigned, unsigned> s_MapPlugin2AEParam;
extern std::map<unsigned, unsigned> s_MapAEParam2Plugin;

// Host indices of the parameters whose effect-window events go to the colour picker.
extern std::vector<uint32_t> s_arEnabled;

inline bool IsPremiere(PF_InData const* in_data)
{
    return in_data->appl_id == PF_APPL_ID_PREMIERE_PRO;
}

// Global commands.
PF_Err About(PF_InData* in_data, PF_OutData* out_data);
PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data);

// Effect instances.
PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceResetup(PF_InData* in_data, PF_OutData* out_data);
PF_Err SequenceFlatten(PF_InData* in_data, PF_OutData* out_data);
void SequenceSetdown(PF_InData* in_data, PF_OutData* out_data);
PF_Err FrameSetdown(PF_InData* in_data, PF_OutData* out_data);

// Parameters.
PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);
PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_UserChangedParamExtra const* extra);
PF_Err UpdateParamsUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);
// Rebuilds the index maps and, with a parameter list, pushes enabled states and names to the host.
void UpdateParametersUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);

// Frames.
PF_Err FrameSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err SmartPreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);
PF_Err RenderFrame(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_SmartRenderExtra* extra);

// Custom UI.
PF_Err Event(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
             PF_EventExtra* extra);
PF_Err HandleColorUIEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                          PF_EventExtra* event);
