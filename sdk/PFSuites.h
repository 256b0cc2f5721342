#pragma once
// The effect-side suites, acquired from the basic suite by name and version. Each table holds the
// host's operations in the host's order; positions that nothing here calls are placeholders.

#include <cstddef>

#include "sdk/BasicSuite.h"
#include "sdk/Events.h"
#include "sdk/Params.h"
#include "sdk/Pixels.h"
#include "sdk/Types.h"

typedef struct DRAWBOT_DrawObject* DRAWBOT_DrawRef;
typedef A_long PrTimelineID;

constexpr const char* kPFHandleSuite = "PF Handle Suite";
constexpr A_long kPFHandleSuiteVersion2 = 2;

struct PF_HandleSuite2
{
    // Null when the memory is not there. The block is not cleared.
    PF_Handle (*NewHandle)(A_u_longlong size);
    void* (*LockHandle)(PF_Handle handle);
    void (*UnlockHandle)(PF_Handle handle);
    void (*DisposeHandle)(PF_Handle handle);
    A_u_longlong (*GetHandleSize)(PF_Handle handle);
};

constexpr const char* kPFPixelFormatSuite = "PF Pixel Format Suite";
constexpr A_long kPFPixelFormatSuiteVersion1 = 1;

// Premiere Pro: which pixel formats the effect renders, and what format a world has.
struct PF_PixelFormatSuite1
{
    PF_Err (*AddSupportedPixelFormat)(PF_ProgPtr effect_ref, PF_PixelFormat format);
    PF_Err (*ClearSupportedPixelFormats)(PF_ProgPtr effect_ref);
    PF_SuitePlaceholder reserved2;
    PF_SuitePlaceholder reserved3;
    PF_Err (*GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* format);
};

constexpr const char* kPFEffectUISuite = "PF Effect UI Suite";
constexpr A_long kPFEffectUISuiteVersion1 = 1;

struct PF_EffectUISuite1
{
    PF_Err (*SetOptionsButtonName)(PF_ProgPtr effect_ref, const A_char* name);
};

// Versions 1 to 3 share the first operation, which is all that is called.
constexpr const char* kPFParamUtilsSuite = "PF Param Utils Suite";
constexpr A_long kPFParamUtilsSuiteVersion1 = 1;
constexpr A_long kPFParamUtilsSuiteVersion2 = 2;
constexpr A_long kPFParamUtilsSuiteVersion3 = 3;

struct PF_ParamUtilsSuite
{
    // Takes the UI flags, the name and the UI state of def for the parameter at the host index.
    PF_Err (*UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* def);
};

constexpr const char* kPFColorParamSuite = "PF ColorParamSuite";
constexpr A_long kPFColorParamSuiteVersion1 = 1;

struct PF_ColorParamSuite1
{
    PF_Err (*GetFloatingPointColorFromColorDef)(PF_ProgPtr effect_ref, const PF_ParamDef* def, PF_PixelFloat* color);
};

constexpr const char* kPFUtilitySuite = "PF Utility Suite";
constexpr A_long kPFUtilitySuiteVersion3 = 3;

// Premiere Pro.
struct PF_UtilitySuite3
{
    PF_SuitePlaceholder reserved[10];
    PF_Err (*GetContainingTimelineID)(PF_ProgPtr effect_ref, PrTimelineID* timeline);
};

constexpr const char* kPFWorldSuite = "PF World Suite";
constexpr A_long kPFWorldSuiteVersion2 = 2;

struct PF_WorldSuite2
{
    PF_SuitePlaceholder reserved0;
    PF_SuitePlaceholder reserved1;
    PF_Err (*GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* format);
};

constexpr const char* kPFPixelDataSuite = "PF Pixel Data Suite";
constexpr A_long kPFPixelDataSuiteVersion1 = 1;

// Each yields the world's pixels when the world has that depth, and null otherwise. The pixel
// argument is unused and passed as null.
struct PF_PixelDataSuite1
{
    PF_Err (*GetPixels8)(PF_EffectWorld* world, PF_PixelPtr pixel, PF_Pixel8** pixels);
    PF_Err (*GetPixels16)(PF_EffectWorld* world, PF_PixelPtr pixel, PF_Pixel16** pixels);
    PF_Err (*GetPixelsFloat)(PF_EffectWorld* world, PF_PixelPtr pixel, PF_PixelFloat** pixels);
};

constexpr const char* kPFEffectCustomUISuite = "PF Effect Custom UI Suite";
constexpr A_long kPFEffectCustomUISuiteVersion1 = 1;

struct PF_EffectCustomUISuite1
{
    PF_Err (*GetDrawingReference)(PF_ContextH context, DRAWBOT_DrawRef* drawing_ref);
};

constexpr const char* kPFPluginHelperSuite2 = "AE Plugin Helper Suite2";
constexpr A_long kPFPluginHelperSuite2Version2 = 2;

struct PF_PluginHelperSuite2
{
    PF_SuitePlaceholder reserved0;
    // The colour picker passes 14 when a click on its control starts a drag.
    PF_Err (*SetClickMode)(A_long mode);
};

static_assert(offsetof(PF_HandleSuite2, DisposeHandle) == 3 * sizeof(PF_SuitePlaceholder), "handle suite order");
static_assert(offsetof(PF_PixelFormatSuite1, GetPixelFormat) == 4 * sizeof(PF_SuitePlaceholder),
              "pixel format suite order");
static_assert(offsetof(PF_UtilitySuite3, GetContainingTimelineID) == 10 * sizeof(PF_SuitePlaceholder),
              "utility suite order");
static_assert(offsetof(PF_WorldSuite2, GetPixelFormat) == 2 * sizeof(PF_SuitePlaceholder), "world suite order");
static_assert(offsetof(PF_PixelDataSuite1, GetPixelsFloat) == 2 * sizeof(PF_SuitePlaceholder),
              "pixel data suite order");
static_assert(offsetof(PF_PluginHelperSuite2, SetClickMode) == 1 * sizeof(PF_SuitePlaceholder),
              "plug-in helper suite order");
