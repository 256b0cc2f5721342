#pragma once
// Pixels, pixel-format codes and the host's image buffers (worlds).

#include "sdk/Types.h"

// After Effects worlds hold alpha, red, green, blue in memory order; Premiere Pro worlds hold blue,
// green, red, alpha. These records name the After Effects order.
struct PF_Pixel
{
    A_u_char alpha;
    A_u_char red;
    A_u_char green;
    A_u_char blue;
};
typedef PF_Pixel PF_Pixel8;

// Channels run from 0 to 32768.
struct PF_Pixel16
{
    A_u_short alpha;
    A_u_short red;
    A_u_short green;
    A_u_short blue;
};

struct PF_PixelFloat
{
    PF_FpShort alpha;
    PF_FpShort red;
    PF_FpShort green;
    PF_FpShort blue;
};

// A world's pixel format: four characters read from the most significant byte down.
typedef A_long PF_PixelFormat;

constexpr PF_PixelFormat PF_PixelFormat_ARGB32 = 0x61726762;   // 'argb', 8 bits per channel
constexpr PF_PixelFormat PF_PixelFormat_ARGB64 = 0x61726742;   // 'argB', 16
constexpr PF_PixelFormat PF_PixelFormat_ARGB128 = 0x61724742;  // 'arGB', 32
constexpr PF_PixelFormat PF_PixelFormat_BGRA_8u = 0x62677261;  // 'bgra'
constexpr PF_PixelFormat PF_PixelFormat_BGRX_8u = 0x62677278;  // 'bgrx'
constexpr PF_PixelFormat PF_PixelFormat_BGRA_16u = 0x62677241; // 'bgrA'
constexpr PF_PixelFormat PF_PixelFormat_BGRX_16u = 0x62677258; // 'bgrX'
constexpr PF_PixelFormat PF_PixelFormat_BGRA_32f = 0x62675241; // 'bgRA'
constexpr PF_PixelFormat PF_PixelFormat_BGRX_32f = 0x62675258; // 'bgRX'
constexpr PF_PixelFormat PF_PixelFormat_AE16 = 0x36316561;     // 'a','e','1','6' from the low byte up
constexpr PF_PixelFormat PF_PixelFormat_AE32 = 0x32336561;     // 'a','e','3','2' from the low byte up
// What a pixel-format query leaves when it knows nothing better ('b','a','d','f' from the low byte up).
constexpr PF_PixelFormat PF_PixelFormat_INVALID = 0x66646162;

// A host image: `height` rows of `width` four-channel pixels, `rowbytes` apart (the stride may
// exceed the packed row). A layer parameter carries its whole world in the parameter union.
struct PF_LayerDef
{
    void* data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_RationalScale pix_aspect_ratio;
    A_long origin_x;
    A_long origin_y;
    // The default layer of a layer parameter; 0 is none.
    A_long default_layer;
    // The host's record of the world's format, answered through the pixel-format suites; effects
    // ask those suites instead of reading this.
    PF_PixelFormat host_pixel_format;
};
typedef PF_LayerDef PF_EffectWorld;

typedef void* PF_PixelPtr;
