#pragma once
// What the effect controls window shows of a module's custom UI: an image of 8-bit red, green,
// blue and alpha (straight alpha, rows top to bottom) that the Drawbot suites draw into, and the
// pens, paths and images the module made through the supplier, kept until it releases them.
// Drawing is deliberately plain: images land on whole pixels, and a stroke covers the pixels whose
// centres lie within half the pen's width of the path, so tests can tell exactly what was drawn.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "sdk/DrawbotSuites.h"

namespace host
{

struct Rgba8
{
    unsigned char r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba8& other) const
    {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
    bool operator!=(const Rgba8& other) const
    {
        return !(*this == other);
    }
};

class Drawing
{
public:
    struct Pen
    {
        DRAWBOT_ColorRGBA m_Color;
        float m_Width;
    };
    // Angles in degrees, measured from the x axis towards y (down the window).
    struct Arc
    {
        DRAWBOT_PointF32 m_Centre;
        float m_Radius;
        float m_Start;
        float m_Sweep;
    };
    struct Path
    {
        std::vector<Arc> m_Arcs;
    };
    // Pixels as red, green, blue, alpha whatever layout the module handed them in.
    struct Image
    {
        int m_Width;
        int m_Height;
        std::vector<Rgba8> m_Pixels;
    };

    // An effect controls window of 320 x 200 in the host's panel grey.
    Drawing();

    // Clears the window to a new size and colour; objects the module holds stay.
    void reset(int width, int height, Rgba8 background);
    int width() const
    {
        return m_Width;
    }
    int height() const
    {
        return m_Height;
    }
    Rgba8 background() const
    {
        return m_Background;
    }
    // Transparent black outside the window.
    Rgba8 pixel(int x, int y) const;
    // Images and strokes drawn since the last reset.
    int drawCalls() const
    {
        return m_DrawCalls;
    }
    // 8-bit RGBA.
    bool writePng(const std::string& path, std::string& error) const;

    // The supplier's answer to which of its two image layouts suits the surface best.
    bool prefersRGBA() const
    {
        return m_PrefersRGBA;
    }
    void setPrefersRGBA(bool prefers)
    {
        m_PrefersRGBA = prefers;
    }

    // The tokens the suites hand out for the window's drawing, its supplier and its surface.
    DRAWBOT_DrawRef drawRef()
    {
        return reinterpret_cast<DRAWBOT_DrawRef>(this);
    }
    DRAWBOT_SupplierRef supplierRef()
    {
        return reinterpret_cast<DRAWBOT_SupplierRef>(&m_SupplierToken);
    }
    DRAWBOT_SurfaceRef surfaceRef()
    {
        return reinterpret_cast<DRAWBOT_SurfaceRef>(&m_SurfaceToken);
    }

    // Objects the supplier made; each is the module's until released.
    DRAWBOT_PenRef newPen(const Pen& pen);
    DRAWBOT_PathRef newPath();
    DRAWBOT_ImageRef newImage(Image image);
    // Null for a reference that names no live object of that kind.
    Pen* pen(DRAWBOT_PenRef ref);
    Path* path(DRAWBOT_PathRef ref);
    Image* image(DRAWBOT_ImageRef ref);
    bool release(DRAWBOT_ObjectRef ref);
    // What the module failed to release.
    void releaseAll()
    {
        m_Objects.clear();
    }
    std::size_t liveObjects() const
    {
        return m_Objects.size();
    }

    // The image's top-left pixel lands on origin rounded to whole pixels; its alpha is scaled by
    // opacity and blended over what is there.
    void drawImage(const Image& image, DRAWBOT_PointF32 origin, float opacity);
    void strokePath(const Path& path, const Pen& pen);

private:
    using Object = std::variant<Pen, Path, Image>;

    void blend(int x, int y, float red, float green, float blue, float alpha);
    Object* find(const void* ref);
    void* keep(Object object);

    int m_Width = 0;
    int m_Height = 0;
    Rgba8 m_Background;
    std::vector<Rgba8> m_Pixels;
    int m_DrawCalls = 0;
    bool m_PrefersRGBA = false;
    char m_SupplierToken = 0;
    char m_SurfaceToken = 0;
    std::vector<std::unique_ptr<Object>> m_Objects;
};

} // namespace host
