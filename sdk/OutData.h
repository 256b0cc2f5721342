#pragma once
// What the module tells the host back, and the flags it answers with.

#include "sdk/Types.h"

typedef A_long PF_OutFlags;
constexpr PF_OutFlags PF_OutFlag_KEEP_RESOURCE_OPEN = 0x1;
constexpr PF_OutFlags PF_OutFlag_NON_PARAM_VARY = 0x4;
constexpr PF_OutFlags PF_OutFlag_DISPLAY_ERROR_MESSAGE = 0x100;
constexpr PF_OutFlags PF_OutFlag_CUSTOM_UI = 0x8000;
constexpr PF_OutFlags PF_OutFlag_REFRESH_UI = 0x20000;
constexpr PF_OutFlags PF_OutFlag_FORCE_RERENDER = 0x00400000;
constexpr PF_OutFlags PF_OutFlag_DEEP_COLOR_AWARE = 0x02000000;
constexpr PF_OutFlags PF_OutFlag_SEND_UPDATE_PARAMS_UI = 0x04000000;

typedef A_long PF_OutFlags2;
// The host drives the effect through SMART_PRE_RENDER and SMART_RENDER instead of FRAME_SETUP and RENDER.
constexpr PF_OutFlags2 PF_OutFlag2_SUPPORTS_SMART_RENDER = 0x400;
constexpr PF_OutFlags2 PF_OutFlag2_FLOAT_COLOR_AWARE = 0x1000;
constexpr PF_OutFlags2 PF_OutFlag2_PPRO_DO_NOT_CLONE_SEQUENCE_DATA_FOR_RENDER = 0x8000;

// The return message holds this many bytes, the terminating NUL included.
constexpr int PF_MAX_RETURN_MSG_LEN = 256;

struct PF_OutData
{
    // The effect's version in the host's packing.
    A_u_long my_version;
    A_long num_params;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    // FRAME_SETUP: the output size and where the input's origin lies in it.
    A_long width;
    A_long height;
    PF_Point origin;
    PF_OutFlags out_flags;
    PF_OutFlags2 out_flags2;
    A_char return_msg[PF_MAX_RETURN_MSG_LEN];
};
