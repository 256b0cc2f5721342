/*
 * Declares the Drawbot suite tables that custom UI acquires by name and version through the basic
 * suite. The draw suite turns a drawing reference into a supplier and a surface. The supplier
 * makes pens, paths and images. The path suite adds arcs to a path, and the surface suite strokes
 * paths and draws images. Each table lists the called operations at the host's positions, with
 * PF_SuitePlaceholder entries filling the gaps, and the static_asserts at the end pin those
 * positions.
 */
#pragma once
// The 2-D drawing suites custom UI draws with. Positions that nothing here calls are placeholders.

#include <cstddef>

#include "sdk/BasicSuite.h"
#include "sdk/PFSuites.h"
#include "sdk/Types.h"

// The structs are only declared, so these handles can be passed back to the host but never
// dereferenced here.
typedef struct DRAWBOT_SupplierObject* DRAWBOT_SupplierRef;
typedef struct DRAWBOT_SurfaceObject* DRAWBOT_SurfaceRef;
typedef struct DRAWBOT_PenObject* DRAWBOT_PenRef;
typedef struct DRAWBOT_PathObject* DRAWBOT_PathRef;
typedef struct DRAWBOT_ImageObject* DRAWBOT_ImageRef;
// Any object a supplier made: pens, paths, images.
typedef void* DRAWBOT_ObjectRef;
typedef A_u_char DRAWBOT_Boolean;

struct DRAWBOT_ColorRGBA
{
    float red;
    float green;
    float blue;
    float alpha;
};

struct DRAWBOT_PointF32
{
    float x;
    float y;
};

// The byte order of an image buffer, four bytes per pixel.
typedef A_long DRAWBOT_PixelLayout;
// These are host codes, not byte counts; PrefersRGBA's answer picks between them.
constexpr DRAWBOT_PixelLayout DRAWBOT_PixelLayout_RGBA = 4;
constexpr DRAWBOT_PixelLayout DRAWBOT_PixelLayout_BGRA = 6;

constexpr const char* kDRAWBOT_DrawSuite = "DRAWBOT Draw Suite";
constexpr A_long kDRAWBOT_DrawSuiteVersion1 = 1;

struct DRAWBOT_DrawbotSuite1
{
    PF_Err (*GetSupplier)(DRAWBOT_DrawRef drawing_ref, DRAWBOT_SupplierRef* supplier);
    PF_Err (*GetSurface)(DRAWBOT_DrawRef drawing_ref, DRAWBOT_SurfaceRef* surface);
};

constexpr const char* kDRAWBOT_SupplierSuite = "DRAWBOT Supplier Suite";
constexpr A_long kDRAWBOT_SupplierSuiteVersion1 = 1;

struct DRAWBOT_SupplierSuite1
{
    PF_Err (*NewPen)(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, float size, DRAWBOT_PenRef* pen);
    // Slot 0 plus these four puts NewImageFromBuffer at index 5 and NewPath at 6.
    PF_SuitePlaceholder reserved1[4];
    PF_Err (*NewImageFromBuffer)(DRAWBOT_SupplierRef supplier, int width, int height, int row_bytes,
                                 DRAWBOT_PixelLayout layout, const void* pixels, DRAWBOT_ImageRef* image);
    PF_Err (*NewPath)(DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef* path);
    // These cover indexes 7 to 9, so PrefersRGBA lands at 10; with reserved11 at 11, ReleaseObject
    // sits at 12.
    PF_SuitePlaceholder reserved7[3];
    // Whether images in RGBA byte order suit the surface best (otherwise BGRA).
    PF_Err (*PrefersRGBA)(DRAWBOT_SupplierRef supplier, DRAWBOT_Boolean* prefers_rgba);
    PF_SuitePlaceholder reserved11;
    PF_Err (*ReleaseObject)(DRAWBOT_ObjectRef object);
};

constexpr const char* kDRAWBOT_SurfaceSuite = "DRAWBOT Surface Suite";
constexpr A_long kDRAWBOT_SurfaceSuiteVersion2 = 2;

struct DRAWBOT_SurfaceSuite2
{
    PF_SuitePlaceholder reserved0[4];
    PF_Err (*StrokePath)(DRAWBOT_SurfaceRef surface, DRAWBOT_PenRef pen, DRAWBOT_PathRef path);
    // StrokePath is index 4, and these five cover 5 to 9, putting DrawImage at 10.
    PF_SuitePlaceholder reserved5[5];
    PF_Err (*DrawImage)(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin,
                        float opacity);
};

constexpr const char* kDRAWBOT_PathSuite = "DRAWBOT Path Suite";
constexpr A_long kDRAWBOT_PathSuiteVersion1 = 1;

struct DRAWBOT_PathSuite1
{
    // These put AddArc at index 4.
    PF_SuitePlaceholder reserved0[4];
    // Angles in degrees.
    PF_Err (*AddArc)(DRAWBOT_PathRef path, const DRAWBOT_PointF32* centre, float radius, float start_angle,
                     float sweep);
};

// Each offset is an index times the size of one function pointer, so a miscounted placeholder
// array stops the build instead of calling the wrong host operation.
static_assert(offsetof(DRAWBOT_DrawbotSuite1, GetSurface) == 1 * sizeof(PF_SuitePlaceholder), "draw order");
static_assert(offsetof(DRAWBOT_SupplierSuite1, NewImageFromBuffer) == 5 * sizeof(PF_SuitePlaceholder) &&
                  offsetof(DRAWBOT_SupplierSuite1, NewPath) == 6 * sizeof(PF_SuitePlaceholder) &&
                  offsetof(DRAWBOT_SupplierSuite1, PrefersRGBA) == 10 * sizeof(PF_SuitePlaceholder) &&
                  offsetof(DRAWBOT_SupplierSuite1, ReleaseObject) == 12 * sizeof(PF_SuitePlaceholder),
              "supplier order");
static_assert(offsetof(DRAWBOT_SurfaceSuite2, StrokePath) == 4 * sizeof(PF_SuitePlaceholder) &&
                  offsetof(DRAWBOT_SurfaceSuite2, DrawImage) == 10 * sizeof(PF_SuitePlaceholder),
              "surface order");
static_assert(offsetof(DRAWBOT_PathSuite1, AddArc) == 4 * sizeof(PF_SuitePlaceholder), "path order");
