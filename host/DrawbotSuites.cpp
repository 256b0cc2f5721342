// The Drawbot suites: a drawing reference of the effect controls window gives its supplier, which
// makes pens, paths and images, and its surface, which draws them into the host's Drawing.

#include "host/Host.h"
#include "host/HostSuites.h"

namespace host
{

namespace
{

// The window's drawing when the current host serves the operation; null with err otherwise.
Drawing* Serving(const char* operation, PF_Err& err)
{
    // Every suite function starts here, so none touches a Drawing unless a host is serving the
    // call; otherwise err holds what Host::Serving gave.
    Host* host = Host::Serving(operation, err);
    return host ? &host->drawing() : nullptr;
}

PF_Err GetSupplier(DRAWBOT_DrawRef drawing_ref, DRAWBOT_SupplierRef* supplier)
{
    PF_Err err;
    Drawing* drawing = Serving("GetSupplier", err);
    if (!drawing)
        return err;
    // Each Drawing has one drawing reference, one supplier and one surface, so a reference that
    // does not match is refused rather than followed.
    if (!supplier || drawing_ref != drawing->drawRef())
        return PF_Err_BAD_CALLBACK_PARAM;
    *supplier = drawing->supplierRef();
    return PF_Err_NONE;
}

PF_Err GetSurface(DRAWBOT_DrawRef drawing_ref, DRAWBOT_SurfaceRef* surface)
{
    PF_Err err;
    Drawing* drawing = Serving("GetSurface", err);
    if (!drawing)
        return err;
    if (!surface || drawing_ref != drawing->drawRef())
        return PF_Err_BAD_CALLBACK_PARAM;
    *surface = drawing->surfaceRef();
    return PF_Err_NONE;
}

PF_Err NewPen(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, float size, DRAWBOT_PenRef* pen)
{
    PF_Err err;
    Drawing* drawing = Serving("NewPen", err);
    if (!drawing)
        return err;
    if (supplier != drawing->supplierRef() || !color || !pen)
        return PF_Err_BAD_CALLBACK_PARAM;
    *pen = drawing->newPen({*color, size});
    return PF_Err_NONE;
}

PF_Err NewImageFromBuffer(DRAWBOT_SupplierRef supplier, int width, int height, int row_bytes,
                          DRAWBOT_PixelLayout layout, const void* pixels, DRAWBOT_ImageRef* image)
{
    PF_Err err;
    Drawing* drawing = Serving("NewImageFromBuffer", err);
    if (!drawing)
        return err;
    bool const known = layout == DRAWBOT_PixelLayout_RGBA || layout == DRAWBOT_PixelLayout_BGRA;
    // The check row_bytes / 4 < width refuses rows shorter than width four-byte pixels: width 10
    // needs row_bytes of at least 40, and 39 gives 9 and fails. Longer rows are allowed, and their
    // padding is skipped by stepping row_bytes per row.
    if (supplier != drawing->supplierRef() || !pixels || !image || !known || width <= 0 || height <= 0 ||
        row_bytes / 4 < width)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The buffer is copied: the module may free or change it once the image is made.
    Drawing::Image copy{width, height, std::vector<Rgba8>(std::size_t(width) * std::size_t(height))};
    bool const rgba = layout == DRAWBOT_PixelLayout_RGBA;
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* row = static_cast<const unsigned char*>(pixels) + std::size_t(y) * std::size_t(row_bytes);
        for (int x = 0; x < width; ++x)
        {
            const unsigned char* p = row + std::size_t(x) * 4;
            copy.m_Pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                rgba ? Rgba8{p[0], p[1], p[2], p[3]} : Rgba8{p[2], p[1], p[0], p[3]};
        }
    }
    *image = drawing->newImage(std::move(copy));
    return PF_Err_NONE;
}

PF_Err NewPath(DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef* path)
{
    PF_Err err;
    Drawing* drawing = Serving("NewPath", err);
    if (!drawing)
        return err;
    if (supplier != drawing->supplierRef() || !path)
        return PF_Err_BAD_CALLBACK_PARAM;
    *path = drawing->newPath();
    return PF_Err_NONE;
}

PF_Err PrefersRGBA(DRAWBOT_SupplierRef supplier, DRAWBOT_Boolean* prefers_rgba)
{
    PF_Err err;
    Drawing* drawing = Serving("PrefersRGBA", err);
    if (!drawing)
        return err;
    if (supplier != drawing->supplierRef() || !prefers_rgba)
        return PF_Err_BAD_CALLBACK_PARAM;
    *prefers_rgba = drawing->prefersRGBA() ? 1 : 0;
    return PF_Err_NONE;
}

PF_Err ReleaseObject(DRAWBOT_ObjectRef object)
{
    PF_Err err;
    Drawing* drawing = Serving("ReleaseObject", err);
    if (!drawing)
        return err;
    // One call releases any kind of object, pen, path or image. A reference the drawing does not
    // hold, including one already released, is refused.
    return drawing->release(object) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err StrokePath(DRAWBOT_SurfaceRef surface, DRAWBOT_PenRef pen, DRAWBOT_PathRef path)
{
    PF_Err err;
    Drawing* drawing = Serving("StrokePath", err);
    if (!drawing)
        return err;
    // pen() and path() give null both for unknown references and for references of the wrong kind,
    // so a path passed as a pen is refused.
    Drawing::Pen* thePen = drawing->pen(pen);
    Drawing::Path* thePath = drawing->path(path);
    if (surface != drawing->surfaceRef() || !thePen || !thePath)
        return PF_Err_BAD_CALLBACK_PARAM;
    drawing->strokePath(*thePath, *thePen);
    return PF_Err_NONE;
}

PF_Err DrawImage(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin, float opacity)
{
    PF_Err err;
    Drawing* drawing = Serving("DrawImage", err);
    if (!drawing)
        return err;
    Drawing::Image* theImage = drawing->image(image);
    if (surface != drawing->surfaceRef() || !theImage || !origin)
        return PF_Err_BAD_CALLBACK_PARAM;
    drawing->drawImage(*theImage, *origin, opacity);
    return PF_Err_NONE;
}

PF_Err AddArc(DRAWBOT_PathRef path, const DRAWBOT_PointF32* centre, float radius, float start_angle, float sweep)
{
    PF_Err err;
    Drawing* drawing = Serving("AddArc", err);
    if (!drawing)
        return err;
    Drawing::Path* thePath = drawing->path(path);
    // Writing !(radius >= 0) also refuses a NaN radius, which radius < 0 would let through. Angles
    // are stored as given, in degrees, and only matter when a pen strokes the path.
    if (!thePath || !centre || !(radius >= 0.0f))
        return PF_Err_BAD_CALLBACK_PARAM;
    thePath->m_Arcs.push_back({*centre, radius, start_angle, sweep});
    return PF_Err_NONE;
}

// The initializer is positional: GetSupplier and GetSurface fill the suite's first two members.
const DRAWBOT_DrawbotSuite1 s_Draw = {GetSupplier, GetSurface};

// Filled member by member from a value-initialised struct, so every entry not set here stays null.
DRAWBOT_SupplierSuite1 MakeSupplierSuite()
{
    DRAWBOT_SupplierSuite1 suite{};
    suite.NewPen = NewPen;
    suite.NewImageFromBuffer = NewImageFromBuffer;
    suite.NewPath = NewPath;
    suite.PrefersRGBA = PrefersRGBA;
    suite.ReleaseObject = ReleaseObject;
    return suite;
}
DRAWBOT_SurfaceSuite2 MakeSurfaceSuite()
{
    DRAWBOT_SurfaceSuite2 suite{};
    suite.StrokePath = StrokePath;
    suite.DrawImage = DrawImage;
    return suite;
}
DRAWBOT_PathSuite1 MakePathSuite()
{
    DRAWBOT_PathSuite1 suite{};
    suite.AddArc = AddArc;
    return suite;
}
// Made once during static initialisation; the Table functions hand out pointers to these, valid
// for the rest of the program.
const DRAWBOT_SupplierSuite1 s_Supplier = MakeSupplierSuite();
const DRAWBOT_SurfaceSuite2 s_Surface = MakeSurfaceSuite();
const DRAWBOT_PathSuite1 s_Path = MakePathSuite();

} // namespace

const DRAWBOT_DrawbotSuite1* DrawbotDrawSuiteTable()
{
    return &s_Draw;
}
const DRAWBOT_SupplierSuite1* DrawbotSupplierSuiteTable()
{
    return &s_Supplier;
}
const DRAWBOT_SurfaceSuite2* DrawbotSurfaceSuiteTable()
{
    return &s_Surface;
}
const DRAWBOT_PathSuite1* DrawbotPathSuiteTable()
{
    return &s_Path;
}

} // namespace host
