#pragma once
// Smart rendering: the records and callbacks of SMART_PRE_RENDER and SMART_RENDER.

#include "sdk/Pixels.h"
#include "sdk/Types.h"

typedef A_long PF_ChannelMask;
constexpr PF_ChannelMask PF_ChannelMask_ALPHA = 0x1;
constexpr PF_ChannelMask PF_ChannelMask_RED = 0x2;
constexpr PF_ChannelMask PF_ChannelMask_GREEN = 0x4;
constexpr PF_ChannelMask PF_ChannelMask_BLUE = 0x8;
constexpr PF_ChannelMask PF_ChannelMask_ARGB = 0xF;

typedef A_long PF_Field;
constexpr PF_Field PF_Field_FRAME = 0;

typedef A_long PF_RenderOutputFlags;
constexpr PF_RenderOutputFlags PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS = 0x1;

// What the host wants rendered, or what the effect wants of a layer it checks out.
struct PF_RenderRequest
{
    PF_LRect rect;
    PF_Field field;
    PF_ChannelMask channel_mask;
    PF_Boolean preserve_rgb_of_zero_alpha;
};

// What the host will deliver for a layer check-out.
struct PF_CheckoutResult
{
    PF_LRect result_rect;
    PF_LRect max_result_rect;
};

struct PF_PreRenderInput
{
    PF_RenderRequest output_request;
    A_short bitdepth;
};

struct PF_PreRenderOutput
{
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_RenderOutputFlags flags;
};

struct PF_PreRenderCallbacks
{
    // Asks for a layer parameter's pixels at a time; the id names the check-out in SMART_RENDER.
    PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                             const PF_RenderRequest* request, A_long what_time, A_long time_step, A_u_long time_scale,
                             PF_CheckoutResult* result);
};

struct PF_PreRenderExtra
{
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput
{
    PF_RenderRequest output_request;
    A_short bitdepth;
};

struct PF_SmartRenderCallbacks
{
    PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_id);
    PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra
{
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
};
