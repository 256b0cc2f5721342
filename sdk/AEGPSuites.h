/*
 * Declares the handle types, suite names, version numbers and function tables through which the
 * effect reaches its layer, composition, item and rendered frames. Each table is laid out by
 * position: PF_SuitePlaceholder entries fill the positions of functions that nothing here calls,
 * so the called ones fall at the right offsets. The static_asserts at the end stop the build if an
 * entry is added, removed or moved.
 */
#pragma once
// The After Effects general suites the effect reaches its layer, composition and renders through.
// Premiere Pro offers none of them. Positions that nothing here calls are placeholders.

#include <cstddef>

#include "sdk/BasicSuite.h"
#include "sdk/Pixels.h"
#include "sdk/Types.h"

typedef A_long AEGP_PluginID;
typedef void* AEGP_GlobalRefcon;
// Handles are pointers to structs that are only declared, so code can pass them back to the host
// but not look inside. Each handle is a distinct type, so a layer handle does not convert to a
// comp or item handle.
typedef struct AEGP_LayerObject* AEGP_LayerH;
typedef struct AEGP_CompObject* AEGP_CompH;
typedef struct AEGP_ItemObject* AEGP_ItemH;
typedef struct AEGP_LayerRenderOptionsObject* AEGP_LayerRenderOptionsH;
typedef struct AEGP_FrameReceiptObject* AEGP_FrameReceiptH;
typedef struct AEGP_WorldObject* AEGP_WorldH;
// Non-zero asks a render to stop.
typedef PF_Err (*AEGP_RenderCancelCallback)(void* refcon, A_Boolean* cancel);

// AEGP_SuiteHandler hands each name and version pair together to the basic suite's AcquireSuite.
constexpr const char* kAEGPUtilitySuite = "AEGP Utility Suite";
constexpr A_long kAEGPUtilitySuiteVersion7 = 7;

struct AEGP_UtilitySuite7
{
    // Seven placeholders put RegisterPlugin eighth, at 7 * sizeof(PF_SuitePlaceholder), as checked
    // at the end.
    PF_SuitePlaceholder reserved[7];
    // Registers the module with the host under a name; the host writes the id it gives it.
    PF_Err (*RegisterPlugin)(AEGP_GlobalRefcon global_refcon, const A_char* name, AEGP_PluginID* plugin_id);
};

constexpr const char* kAEGPPFInterfaceSuite = "AEGP PF Interface Suite";
constexpr A_long kAEGPPFInterfaceSuiteVersion1 = 1;

struct AEGP_PFInterfaceSuite1
{
    // GetEffectLayer comes first with no placeholder before it. The called entries sit at
    // positions 0, 2 and 4, with one placeholder between each pair.
    PF_Err (*GetEffectLayer)(PF_ProgPtr effect_ref, AEGP_LayerH* layer);
    PF_SuitePlaceholder reserved1;
    PF_Err (*ConvertEffectToCompTime)(PF_ProgPtr effect_ref, A_long what_time, A_u_long time_scale, A_Time* comp_time);
    PF_SuitePlaceholder reserved3;
    PF_Err (*GetEffectCamera)(PF_ProgPtr effect_ref, const A_Time* comp_time, A_Matrix4* camera_matrix,
                              A_FpLong* dist_to_image_plane, A_short* image_plane_width, A_short* image_plane_height);
};

constexpr const char* kAEGPLayerSuite = "AEGP Layer Suite";
constexpr A_long kAEGPLayerSuiteVersion11 = 11;

struct AEGP_LayerSuite11
{
    // Six placeholders make GetLayerParentComp the seventh entry.
    PF_SuitePlaceholder reserved[6];
    PF_Err (*GetLayerParentComp)(AEGP_LayerH layer, AEGP_CompH* comp);
};

constexpr const char* kAEGPCompSuite = "AEGP Comp Suite";
constexpr A_long kAEGPCompSuiteVersion9 = 9;

struct AEGP_CompSuite9
{
    PF_SuitePlaceholder reserved0;
    PF_Err (*GetItemFromComp)(AEGP_CompH comp, AEGP_ItemH* item);
};

constexpr const char* kAEGPItemSuite = "AEGP Item Suite";
constexpr A_long kAEGPItemSuiteVersion10 = 10;

struct AEGP_ItemSuite10
{
    // Sixteen placeholders come first. The two called entries follow at positions 16 and 17, next
    // to each other.
    PF_SuitePlaceholder reserved[16];
    PF_Err (*GetItemDimensions)(AEGP_ItemH item, A_long* width, A_long* height);
    PF_Err (*GetItemPixelAspectRatio)(AEGP_ItemH item, A_Ratio* pixel_aspect);
};

constexpr const char* kAEGPEffectSuite = "AEGP Effect Suite";
constexpr A_long kAEGPEffectSuiteVersion3 = 3;

// Acquired alongside the render suites; none of its operations is called.
struct AEGP_EffectSuite3
{
    PF_SuitePlaceholder reserved0;
};

constexpr const char* kAEGPLayerRenderOptionsSuite = "AEGP Layer Render Options Suite";
constexpr A_long kAEGPLayerRenderOptionsSuiteVersion2 = 2;

struct AEGP_LayerRenderOptionsSuite2
{
    // NewFromLayer is at position 0. Three placeholders then put Dispose at 4 and SetTime right
    // after it at 5. SetTime takes A_Time by value, not by pointer.
    PF_Err (*NewFromLayer)(AEGP_PluginID plugin_id, AEGP_LayerH layer, AEGP_LayerRenderOptionsH* options);
    PF_SuitePlaceholder reserved[3];
    PF_Err (*Dispose)(AEGP_LayerRenderOptionsH options);
    PF_Err (*SetTime)(AEGP_LayerRenderOptionsH options, A_Time time);
};

constexpr const char* kAEGPRenderSuite = "AEGP Render Suite";
constexpr A_long kAEGPRenderSuiteVersion8 = 8;

struct AEGP_RenderSuite8
{
    // The called entries are at positions 1, 4 and 5. The receipt written by
    // RenderAndCheckoutLayerFrame is what CheckinFrame and GetReceiptWorld take.
    PF_SuitePlaceholder reserved0;
    // Renders the layer as the options say; the frame stays checked out until CheckinFrame.
    PF_Err (*RenderAndCheckoutLayerFrame)(AEGP_LayerRenderOptionsH options, AEGP_RenderCancelCallback cancel,
                                          void* cancel_refcon, AEGP_FrameReceiptH* receipt);
    PF_SuitePlaceholder reserved2;
    PF_SuitePlaceholder reserved3;
    PF_Err (*CheckinFrame)(AEGP_FrameReceiptH receipt);
    PF_Err (*GetReceiptWorld)(AEGP_FrameReceiptH receipt, AEGP_WorldH* world);
};

constexpr const char* kAEGPWorldSuite = "AEGP World Suite";
constexpr A_long kAEGPWorldSuiteVersion3 = 3;

struct AEGP_WorldSuite3
{
    // Eight placeholders make FillOutPFEffectWorld the ninth entry.
    PF_SuitePlaceholder reserved[8];
    // Describes the world's pixels as an effect world; the pixels stay the host's.
    PF_Err (*FillOutPFEffectWorld)(AEGP_WorldH world, PF_EffectWorld* effect_world);
};

// Each assert compares an entry's offset to a count of placeholders, so it holds only while a
// function pointer takes as much room as a placeholder. For the item suite, offsets of 16 and 17
// placeholders mean the two entries are adjacent with no padding.
static_assert(offsetof(AEGP_UtilitySuite7, RegisterPlugin) == 7 * sizeof(PF_SuitePlaceholder), "utility order");
static_assert(offsetof(AEGP_PFInterfaceSuite1, ConvertEffectToCompTime) == 2 * sizeof(PF_SuitePlaceholder) &&
                  offsetof(AEGP_PFInterfaceSuite1, GetEffectCamera) == 4 * sizeof(PF_SuitePlaceholder),
              "PF interface order");
static_assert(offsetof(AEGP_LayerSuite11, GetLayerParentComp) == 6 * sizeof(PF_SuitePlaceholder), "layer order");
static_assert(offsetof(AEGP_CompSuite9, GetItemFromComp) == 1 * sizeof(PF_SuitePlaceholder), "comp order");
static_assert(offsetof(AEGP_ItemSuite10, GetItemDimensions) == 16 * sizeof(PF_SuitePlaceholder) &&
                  offsetof(AEGP_ItemSuite10, GetItemPixelAspectRatio) == 17 * sizeof(PF_SuitePlaceholder),
              "item order");
static_assert(offsetof(AEGP_LayerRenderOptionsSuite2, Dispose) == 4 * sizeof(PF_SuitePlaceholder) &&
                  offsetof(AEGP_LayerRenderOptionsSuite2, SetTime) == 5 * sizeof(PF_SuitePlaceholder),
              "layer render options order");
static_assert(offsetof(AEGP_RenderSuite8, RenderAndCheckoutLayerFrame) == 1 * sizeof(PF_SuitePlaceholder) &&
                  offsetof(AEGP_RenderSuite8, CheckinFrame) == 4 * sizeof(PF_SuitePlaceholder) &&
                  offsetof(AEGP_RenderSuite8, GetReceiptWorld) == 5 * sizeof(PF_SuitePlaceholder),
              "render order");
static_assert(offsetof(AEGP_WorldSuite3, FillOutPFEffectWorld) == 8 * sizeof(PF_SuitePlaceholder), "world order");
