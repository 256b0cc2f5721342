#pragma once
// What the host tells the module with every command, and the callbacks it offers.

#include "sdk/BasicSuite.h"
#include "sdk/Events.h"
#include "sdk/Params.h"
#include "sdk/Pixels.h"
#include "sdk/Types.h"

// Selectors of the platform-data query.
typedef A_long PF_PlatDataID;
// The module's resource-file path (on macOS the bundle folder) as a NUL-terminated byte string,
// written into the caller's buffer of at least PF_PLATFORM_PATH_BYTES bytes.
constexpr PF_PlatDataID PF_PlatData_RES_FILE_PATH = 2;
// The module's instance handle (Windows): data is a void** that receives it.
constexpr PF_PlatDataID PF_PlatData_LIBRARY_REF = 4;
// The module's bundle reference (macOS): data is a CFBundleRef* that receives it; the host keeps
// ownership.
constexpr PF_PlatDataID PF_PlatData_BUNDLE_REF = 6;

// The buffer the resource-file path is written into; the host never writes more, NUL included.
constexpr int PF_PLATFORM_PATH_BYTES = 520;

struct PF_AnsiCallbacks
{
    int (*sprintf)(A_char* buffer, const A_char* format, ...);
};

struct PF_UtilCallbacks
{
    // Copies a world into another; null rectangles mean the whole worlds.
    PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, const PF_Rect* src_rect,
                   const PF_Rect* dst_rect);
    // Fills a rectangle of a world (null: all of it) with an 8-bit pixel.
    PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect, PF_EffectWorld* world);
    PF_Err (*get_platform_data)(PF_ProgPtr effect_ref, PF_PlatDataID which, void* data);
    PF_AnsiCallbacks ansi;
};

struct PF_InteractCallbacks
{
    // Fills *param with the host parameter's value at a time; every successful check-out is checked
    // in again.
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    // PARAMS_SETUP: appends a copy of def to the host's parameters when index is -1.
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def);
    // Non-zero asks the effect to stop.
    PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
    PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* info);
};

struct PF_InData
{
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    A_long appl_id;
    PF_SpecVersion version;
    A_long current_time;
    A_long time_step;
    A_u_long time_scale;
    // The input layer's size.
    A_long width;
    A_long height;
    // Where the layer starts inside the source world (Premiere Pro).
    A_long pre_effect_source_origin_x;
    A_long pre_effect_source_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    const PF_BasicSuite* basic_suite;
};
