#pragma once
// Parameter definitions: types, flags and the type-specific union.

#include "sdk/Pixels.h"
#include "sdk/Types.h"

typedef A_long PF_ParamType;

constexpr PF_ParamType PF_Param_LAYER = 0;
constexpr PF_ParamType PF_Param_SLIDER = 2;
constexpr PF_ParamType PF_Param_ANGLE = 3;
constexpr PF_ParamType PF_Param_CHECKBOX = 4;
constexpr PF_ParamType PF_Param_COLOR = 5;
constexpr PF_ParamType PF_Param_POINT = 6;
constexpr PF_ParamType PF_Param_POPUP = 7;
constexpr PF_ParamType PF_Param_FLOAT_SLIDER = 10;
constexpr PF_ParamType PF_Param_PATH = 12;
constexpr PF_ParamType PF_Param_GROUP_START = 13;
constexpr PF_ParamType PF_Param_GROUP_END = 14;
constexpr PF_ParamType PF_Param_BUTTON = 15;
constexpr PF_ParamType PF_Param_POINT_3D = 18;

typedef A_long PF_ParamFlags;
constexpr PF_ParamFlags PF_ParamFlag_CANNOT_TIME_VARY = 0x02;
constexpr PF_ParamFlags PF_ParamFlag_COLLAPSE_TWIRLY = 0x20;
constexpr PF_ParamFlags PF_ParamFlag_SUPERVISE = 0x40;

typedef A_long PF_ParamUIFlags;
constexpr PF_ParamUIFlags PF_PUI_STD_CONTROL_ONLY = 0x04;
constexpr PF_ParamUIFlags PF_PUI_DISABLED = 0x20;
constexpr PF_ParamUIFlags PF_PUI_INVISIBLE = 0x200;

// Written into PF_ParamDef::uu.change_flags to tell the host that a value changed.
typedef A_long PF_ChangeFlags;
constexpr PF_ChangeFlags PF_ChangeFlag_CHANGED_VALUE = 1;

// The parameter's name field holds at most this many bytes, the terminating zero included.
constexpr int PF_MAX_EFFECT_PARAM_NAME_LEN = 32;

struct PF_SliderDef
{
    A_long value;
    A_long default_value;
    A_long valid_min;
    A_long valid_max;
    A_long slider_min;
    A_long slider_max;
};

struct PF_FloatSliderDef
{
    PF_FpLong value;
    PF_FpShort default_value;
    PF_FpShort valid_min;
    PF_FpShort valid_max;
    PF_FpShort slider_min;
    PF_FpShort slider_max;
    A_short precision;
    A_short display_flags;
    PF_FpShort curve_tolerance;
};

// A 2-D point in 16.16 fixed point.
struct PF_PointDef
{
    PF_Fixed x_value;
    PF_Fixed y_value;
    PF_Fixed x_default;
    PF_Fixed y_default;
    PF_Boolean restrict_bounds;
};

struct PF_Point3DDef
{
    PF_FpLong x_value;
    PF_FpLong y_value;
    PF_FpLong z_value;
    PF_FpLong x_default;
    PF_FpLong y_default;
    PF_FpLong z_default;
};

struct PF_ColorDef
{
    PF_Pixel value;
    PF_Pixel default_value;
};

struct PF_CheckBoxDef
{
    A_long value;
    PF_Boolean default_value;
    // The text beside the box.
    const A_char* label;
};

struct PF_PopupDef
{
    A_long value;
    A_short num_choices;
    A_short default_value;
    // The choices separated by vertical bars.
    const A_char* choices;
};

// Degrees in 16.16 fixed point.
struct PF_AngleDef
{
    PF_Fixed value;
    PF_Fixed default_value;
};

struct PF_ButtonDef
{
    A_long value;
    const A_char* label;
};

struct PF_PathDef
{
    A_long path_id;
    // 0 is none.
    A_long default_value;
};

struct PF_GroupDef
{
    A_long reserved;
};

union PF_ParamDefUnion
{
    PF_LayerDef layer;
    PF_SliderDef slider;
    PF_FloatSliderDef float_slider;
    PF_PointDef point;
    PF_Point3DDef point3d;
    PF_ColorDef color;
    PF_CheckBoxDef checkbox;
    PF_PopupDef popup;
    PF_AngleDef angle;
    PF_ButtonDef button;
    PF_PathDef path;
    PF_GroupDef group;
};

struct PF_ParamDef
{
    // The parameter's id; while the host reports a change (USER_CHANGED_PARAM) the same word carries
    // the change flags.
    union
    {
        A_long id;
        PF_ChangeFlags change_flags;
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN];
    PF_ParamFlags flags;
    A_long reserved;
    PF_ParamDefUnion u;
};

// The extra argument of USER_CHANGED_PARAM: the host index of the changed parameter.
struct PF_UserChangedParamExtra
{
    PF_ParamIndex param_index;
};
