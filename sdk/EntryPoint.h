#pragma once
// The one function a module exports. The host looks it up by name and calls it for every command.

#include "sdk/Commands.h"
#include "sdk/InData.h"
#include "sdk/OutData.h"
#include "sdk/Params.h"
#include "sdk/Pixels.h"

#if defined(_WIN32)
#define PF_MODULE_EXPORT __declspec(dllexport)
#else
#define PF_MODULE_EXPORT __attribute__((visibility("default")))
#endif

extern "C"
{
    typedef PF_Err (*PF_EntryPointFunc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                        PF_LayerDef* output, void* extra);

    PF_MODULE_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                           PF_LayerDef* output, void* extra);
}

constexpr const char* PF_ENTRY_POINT_NAME = "EntryPointFunc";
