/*
 * Keeps the effect controls window as an 8-bit RGBA pixel buffer that custom UI draws into, and
 * owns the pens, paths and images a module makes through the Drawbot suites. Each object sits in a
 * unique_ptr whose address is the opaque reference given to the module. A reference works until
 * release erases it, and each lookup checks both that it is held and that it is the kind asked
 * for. Stroking and image drawing both end in blend, which composites straight colour over the
 * buffer; writePng premultiplies only when it copies the buffer into a World.
 */
#include "host/Drawing.h"

#include <algorithm>
#include <cmath>

#include "host/PngFile.h"
#include "host/World.h"

namespace host
{

namespace
{

// The panel grey the effect controls window is painted in before any custom UI draws.
constexpr Rgba8 kPanelGrey = {38, 38, 38, 255};

float Unit(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

unsigned char Byte(float unit)
{
    return static_cast<unsigned char>(std::lround(Unit(unit) * 255.0f));
}

// Whether a direction (degrees) lies on an arc that starts at `start` and sweeps `sweep` degrees.
bool OnArc(float angle, float start, float sweep)
{
    // A full turn or more covers every direction. Otherwise from is how far angle lies past start,
    // folded into [0, 360): start 350 and angle 10 give 20, which lies on a sweep of 30. A
    // negative sweep runs backwards: start 10, sweep -30 and angle 350 give from 340, and 360 -
    // 340 = 20 <= 30, so it lies on the arc.
    if (std::fabs(sweep) >= 360.0f)
        return true;
    float from = std::fmod(angle - start, 360.0f);
    if (from < 0.0f)
        from += 360.0f;
    if (sweep >= 0.0f)
        return from <= sweep;
    return from == 0.0f || 360.0f - from <= -sweep;
}

// A position in the window as a whole pixel, kept within reach of it so that far-off or broken
// coordinates from a module draw nothing rather than overflow.
int PixelPosition(float value)
{
    // NaN goes far off the window so it draws nothing; clamping to ±2^20 keeps the conversion to
    // int in range.
    constexpr float kFar = 1 << 20;
    return std::isnan(value) ? -(1 << 20) : int(std::clamp(std::floor(value), -kFar, kFar));
}

} // namespace

Drawing::Drawing()
{
    // The window starts 320 by 200 in panel grey until reset sizes it.
    reset(320, 200, kPanelGrey);
}

void Drawing::reset(int width, int height, Rgba8 background)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    m_Background = background;
    // Pixels and the draw count start again, but objects the module made are kept.
    m_Pixels.assign(std::size_t(m_Width) * std::size_t(m_Height), background);
    m_DrawCalls = 0;
}

Rgba8 Drawing::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return Rgba8{};
    return m_Pixels[std::size_t(y) * std::size_t(m_Width) + std::size_t(x)];
}

bool Drawing::writePng(const std::string& path, std::string& error) const
{
    // Worlds hold premultiplied colour.
    World world(m_Width, m_Height, 8, PixelOrder::ARGB);
    for (int y = 0; y < m_Height; ++y)
    {
        for (int x = 0; x < m_Width; ++x)
        {
            Rgba8 const p = pixel(x, y);
            float const a = p.a / 255.0f;
            world.setPixel(x, y, Rgba{p.r / 255.0f * a, p.g / 255.0f * a, p.b / 255.0f * a, a});
        }
    }
    return PngFile::Write(path, world, error);
}

void* Drawing::keep(Object object)
{
    // The unique_ptr keeps each object's address fixed as the vector grows, which lets that
    // address serve as the module's reference.
    m_Objects.push_back(std::make_unique<Object>(std::move(object)));
    return m_Objects.back().get();
}

Drawing::Object* Drawing::find(const void* ref)
{
    for (const std::unique_ptr<Object>& object : m_Objects)
        if (object.get() == ref)
            return object.get();
    return nullptr;
}

DRAWBOT_PenRef Drawing::newPen(const Pen& pen)
{
    return static_cast<DRAWBOT_PenRef>(keep(pen));
}

DRAWBOT_PathRef Drawing::newPath()
{
    return static_cast<DRAWBOT_PathRef>(keep(Path{}));
}

DRAWBOT_ImageRef Drawing::newImage(Image image)
{
    return static_cast<DRAWBOT_ImageRef>(keep(std::move(image)));
}

Drawing::Pen* Drawing::pen(DRAWBOT_PenRef ref)
{
    Object* object = find(ref);
    return object ? std::get_if<Pen>(object) : nullptr;
}

Drawing::Path* Drawing::path(DRAWBOT_PathRef ref)
{
    Object* object = find(ref);
    return object ? std::get_if<Path>(object) : nullptr;
}

Drawing::Image* Drawing::image(DRAWBOT_ImageRef ref)
{
    Object* object = find(ref);
    return object ? std::get_if<Image>(object) : nullptr;
}

bool Drawing::release(DRAWBOT_ObjectRef ref)
{
    auto it = std::find_if(m_Objects.begin(), m_Objects.end(),
                           [ref](const std::unique_ptr<Object>& object) { return object.get() == ref; });
    if (it == m_Objects.end())
        return false;
    m_Objects.erase(it);
    return true;
}

void Drawing::blend(int x, int y, float red, float green, float blue, float alpha)
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || alpha <= 0.0f)
        return;
    Rgba8& dst = m_Pixels[std::size_t(y) * std::size_t(m_Width) + std::size_t(x)];
    // This is source-over with straight colour, where under is how much of the old pixel still
    // shows. For example, alpha 0.5 over an opaque pixel gives under 0.5 and out 1.0, so each
    // channel is the mean of new and old. The alpha > 0 check above keeps out above zero for the
    // division.
    float const under = dst.a / 255.0f * (1.0f - alpha);
    float const out = alpha + under;
    auto mix = [&](float src, unsigned char was) { return Byte((src * alpha + was / 255.0f * under) / out); };
    dst = Rgba8{mix(red, dst.r), mix(green, dst.g), mix(blue, dst.b), Byte(out)};
}

void Drawing::drawImage(const Image& image, DRAWBOT_PointF32 origin, float opacity)
{
    ++m_DrawCalls;
    // Adding 0.5 before flooring rounds the origin to the nearest pixel: x 2.5 starts at column 3,
    // and 2.4 at column 2.
    int const left = PixelPosition(origin.x + 0.5f);
    int const top = PixelPosition(origin.y + 0.5f);
    // Each pixel's alpha byte is scaled by opacity clamped to [0, 1]: alpha 255 at opacity 0.5
    // blends at 0.5.
    float const scale = Unit(opacity) / 255.0f;
    for (int y = 0; y < image.m_Height; ++y)
    {
        for (int x = 0; x < image.m_Width; ++x)
        {
            Rgba8 const p = image.m_Pixels[std::size_t(y) * std::size_t(image.m_Width) + std::size_t(x)];
            blend(left + x, top + y, p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, p.a * scale);
        }
    }
}

void Drawing::strokePath(const Path& path, const Pen& pen)
{
    ++m_DrawCalls;
    // A pen marks pixels whose centres lie within half its width of the circle; a negative width
    // counts as 0.
    float const half = std::max(pen.m_Width, 0.0f) / 2.0f;
    DRAWBOT_ColorRGBA const& c = pen.m_Color;
    for (const Arc& arc : path.m_Arcs)
    {
        // The box around the circle reaches one pixel past the pen and is clipped to the window.
        // An infinite or NaN reach skips the arc.
        float const reach = arc.m_Radius + half + 1.0f;
        if (!std::isfinite(reach))
            continue;
        int const x0 = std::max(0, PixelPosition(arc.m_Centre.x - reach));
        int const x1 = std::min(m_Width - 1, PixelPosition(arc.m_Centre.x + reach) + 1);
        int const y0 = std::max(0, PixelPosition(arc.m_Centre.y - reach));
        int const y1 = std::min(m_Height - 1, PixelPosition(arc.m_Centre.y + reach) + 1);
        for (int y = y0; y <= y1; ++y)
        {
            for (int x = x0; x <= x1; ++x)
            {
                float const dx = float(x) + 0.5f - arc.m_Centre.x;
                float const dy = float(y) + 0.5f - arc.m_Centre.y;
                float const d = std::sqrt(dx * dx + dy * dy);
                // atan2 gives degrees in [-180, 180] with y growing down the window, so +90 lies
                // below the centre.
                float const angle = std::atan2(dy, dx) * 180.0f / 3.14159265f;
                if (std::fabs(d - arc.m_Radius) <= half && OnArc(angle, arc.m_Start, arc.m_Sweep))
                    blend(x, y, Unit(c.red), Unit(c.green), Unit(c.blue), Unit(c.alpha));
            }
        }
    }
}

} // namespace host
