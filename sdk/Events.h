#pragma once
// The event record of the EVENT command (custom UI in the effect controls window).

#include "sdk/Types.h"

typedef A_long PF_EventType;
constexpr PF_EventType PF_Event_DO_CLICK = 2;
constexpr PF_EventType PF_Event_DRAG = 3;
constexpr PF_EventType PF_Event_DRAW = 4;
constexpr PF_EventType PF_Event_ADJUST_CURSOR = 9;

typedef A_long PF_WindowType;
constexpr PF_WindowType PF_Window_EFFECT = 2;

typedef A_long PF_EffectArea;
constexpr PF_EffectArea PF_EA_CONTROL = 2;

typedef A_long PF_EventOutFlags;
constexpr PF_EventOutFlags PF_EO_HANDLED_EVENT = 1;

typedef A_long PF_CursorType;
constexpr PF_CursorType PF_Cursor_NONE = 0;
// The cursor the colour picker shows over its wheel and strips.
constexpr PF_CursorType PF_Cursor_PICKER = 8;

// Custom UI registration (the interact callbacks' register_ui).
typedef A_long PF_CustomEventFlags;
constexpr PF_CustomEventFlags PF_CustomEFlag_EFFECT = 4;

struct PF_CustomUIInfo
{
    PF_CustomEventFlags events;
    A_long comp_ui_width;
    A_long comp_ui_height;
    A_long comp_ui_alignment;
    A_long layer_ui_width;
    A_long layer_ui_height;
    A_long layer_ui_alignment;
    A_long preview_ui_width;
    A_long preview_ui_height;
    A_long preview_ui_alignment;
};

// A window the host draws custom UI in. The drawing reference for it comes from the
// "PF Effect Custom UI Suite".
struct PF_Context
{
    PF_WindowType window_type;
    // The host's own data for the window.
    void* host_reserved;
};
typedef PF_Context* PF_ContextH;

// DO_CLICK and DRAG.
struct PF_ClickEventInfo
{
    A_u_long when;
    PF_Point screen_point;
    A_long modifiers;
    // Set by the effect to ask for DRAG events after a click.
    PF_Boolean send_drag;
};

struct PF_DrawEventInfo
{
    PF_Rect update_rect;
};

struct PF_AdjustCursorEventInfo
{
    PF_Point screen_point;
    A_long modifiers;
    // Set by the effect; PF_Cursor_NONE leaves the host's cursor.
    PF_CursorType set_cursor;
};

union PF_EventUnion
{
    PF_ClickEventInfo do_click;
    PF_ClickEventInfo drag;
    PF_DrawEventInfo draw;
    PF_AdjustCursorEventInfo adjust_cursor;
};

// Where in the effect controls window the event happened.
struct PF_EffectWindowInfo
{
    // Host index of the parameter whose control got the event.
    PF_ParamIndex index;
    PF_EffectArea area;
    // The control's frame: left, top, right, bottom.
    PF_Rect current_frame;
};

struct PF_EventExtra
{
    PF_ContextH context;
    PF_EventType event_type;
    PF_EventUnion u;
    PF_EffectWindowInfo effect_win;
    PF_EventOutFlags out_flags;
};
