#pragma once
// Scalar types, time values, ratios, rectangles and error codes of the host effect API.
// Everything here is plain data shared with the host across the module boundary, so layouts are
// fixed-width and carry no constructors.

#include <cstdint>

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef uint8_t A_u_char;
typedef uint8_t A_Boolean;
typedef uint64_t A_u_longlong;
typedef double A_FpLong;
typedef float A_FpShort;

typedef A_long PF_Err;
typedef A_u_char PF_Boolean;
typedef A_long PF_ParamIndex;
typedef double PF_FpLong;
typedef float PF_FpShort;
// 16.16 fixed point.
typedef A_long PF_Fixed;

// The effect reference: the host's token for the effect instance a command is about. Opaque.
typedef struct PF_EffectRefObject* PF_ProgPtr;

// A movable host memory block: the handle points at the block pointer, so *handle is the memory.
typedef void** PF_Handle;

// A time as value / scale seconds, taken by value by the layer suites.
struct A_Time
{
    A_long value;
    A_u_long scale;
};

struct A_Ratio
{
    A_long num;
    A_u_long den;
};

// Downsampling and pixel aspect ratios.
struct PF_RationalScale
{
    A_long num;
    A_u_long den;
};

// Row-major as the host gives it: mat[0] is the first row of four values.
struct A_Matrix4
{
    A_FpLong mat[4][4];
};

// Right and bottom are exclusive; a rectangle with left >= right or top >= bottom is empty.
struct PF_LRect
{
    A_long left;
    A_long top;
    A_long right;
    A_long bottom;
};
typedef PF_LRect PF_Rect;

struct PF_Point
{
    A_long x;
    A_long y;
};

// The effect API version the host speaks.
struct PF_SpecVersion
{
    A_short major;
    A_short minor;
};

// Error codes. They are typed constants rather than enumerators so that `throw PF_Err_...` throws
// a plain integer, which is what the entry point catches.
constexpr PF_Err PF_Err_NONE = 0;
constexpr PF_Err PF_Err_OUT_OF_MEMORY = 4;
// A suite the module asked the basic suite for directly is not there.
constexpr PF_Err PF_Err_SUITE_NOT_FOUND = 13;
constexpr PF_Err PF_Err_INTERNAL_FAILURE = 0x200;
// The host refused a callback: a bad argument, or a service this host does not offer.
constexpr PF_Err PF_Err_BAD_CALLBACK_PARAM = 0x202;
// An exception that carried no error code.
constexpr PF_Err PF_Err_UNKNOWN_EXCEPTION = 0x203;
// A suite the suite handler was asked for is not there.
constexpr PF_Err PF_Err_MISSING_SUITE = 0x204;

// Host application ids (PF_InData::appl_id). Any id other than Premiere Pro's means After Effects.
constexpr A_long PF_APPL_ID_PREMIERE_PRO = 0x50724D72;  // 'PrMr'
constexpr A_long PF_APPL_ID_AFTER_EFFECTS = 0x41454658; // 'AEFX'
