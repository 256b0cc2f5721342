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

// Ids of the input layer's check-outs at SMART_PRE_RENDER: the first only learns the layer's
// extent, the second fetches the pixels that SMART_RENDER renders from.
constexpr A_long kExtentCheckoutId = 0x123455;
constexpr A_long kInputCheckoutId = 0x123456;

// Host world pixel access.
// Bits per channel of a world from its pixel format (8, 16, 32, or 0 for a format outside the
// table); the format value goes through `format` when it is not null.
int GetPixelDataBpp(PF_LayerDef* world, PF_InData* in_data, PF_OutData* out_data, int* format);
// The world's pixels and their bits per channel (0 and null when the world has none). Throws
// PF_Err_SUITE_NOT_FOUND when the host has no pixel data suite.
int GetPixelData(PF_InData* in_data, void** pixels, PF_LayerDef* world);
// Hands a world to the plug-in object as input texture ~slot (-1: the current input, -2: the
// previous frame).
void UploadInputSurface(PF_InData* in_data, PF_LayerDef* world, unsigned bpc, int slot);
// A size scaled by a host ratio (downsampling or pixel aspect), rounded to the nearest integer
// (halves up) and at least 1 for a layer that has pixels.
// Frame set-up, rendering and the Premiere Pro upload all size the same image with it.
uint32_t ScaleSize(A_long size, PF_RationalScale ratio);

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
// Checks out every visible mapped parameter at the current time and passes its value to the
// plug-in; without `all`, layers, textures and paths are left out.
void UpdateParametersValues(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], bool all);
// Converts one host definition at a host index and passes it to the plug-in.
void UpdateParameterValue(AEGP_SuiteHandler& suites, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* def,
                          int hostIndex);

// Frames.
PF_Err FrameSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err SmartPreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);
PF_Err RenderFrame(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_SmartRenderExtra* extra);
// One host frame: input (null: parameter 0's layer) through the effect into output.
PF_Err Render(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output, PF_LayerDef* input);
// Composition size and pixel aspect of the effect's layer, in After Effects and in Premiere Pro.
void GetCompDimensions(PF_InData* in_data, unsigned& width, unsigned& height, float& pixelAspect);
void GetCompDimensionsPr(PF_InData* in_data, unsigned& width, unsigned& height, float& pixelAspect);
// Hands the plug-in the frame's instance and what Render knows of the frame before its parameters:
// composition size, output origin and downsampling.
void PassFrameState(PF_InData* in_data, PF_LayerDef* output);
// Earlier frames of the effect's own layer and the composition camera, handed to the plug-in
// between the input upload and the render, with the frame lock held. When the host rendered
// frames of the effect in between, the frame's own instance, parameter values and input are
// handed over again.
void UploadFeedbackAndCamera(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                             PF_LayerDef* input, unsigned bpc);
// Renders the effect's own layer at `time` through the host; a slot other than 0 uploads the frame
// into that input texture slot (1: the previous frame), slot 0 only renders it.
void GetLayerAtTime(PF_InData* in_data, int aegpId, A_Time time, unsigned bpc, int slot);
// How many commands the entry point has begun; a change tells that the host called in again.
uint32_t CommandsBegun();

// Custom UI.
PF_Err Event(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
             PF_EventExtra* extra);
PF_Err HandleColorUIEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                          PF_EventExtra* event);
