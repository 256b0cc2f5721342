// The colour-picker custom UI of COLOR parameters: a click starts a drag, a drag in the wheel picks
// red, green and blue and one below it picks alpha, DRAW shows the wheel with a marker at the
// current colour, and the cursor becomes the picker's over the wheel and its strips.

#include "plugin/ColorPickerImage.h"
#include "plugin/Quorvix.h"
#include "sdk/AEFX_SuiteHelpers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace
{

constexpr float kPi = 3.14159265358979f;

// What the plug-in helper suite is told when a click on the control starts a drag.
constexpr A_long kClickStartsDrag = 14;
// Drags below this row of the control pick alpha.
constexpr float kAlphaRowsBelow = 118.0f;
constexpr float kMarkerRadius = 3.0f;
constexpr float kMarkerPenWidth = 1.0f;

// The control's frame as the picker measures it: positions from its left and top edge.
struct ControlFrame
{
    float left;
    float top;
    float w;
    float h;
};

ControlFrame FrameOf(PF_EventExtra const* event)
{
    PF_Rect const& r = event->effect_win.current_frame;
    return {float(r.left), float(r.top), float(r.right) - float(r.left), float(r.bottom) - float(r.top)};
}

// The control's size in whole pixels; false when it has no area or is too large for an image whose
// rows are counted in int.
bool ImageSize(PF_Rect const& frame, int& w, int& h)
{
    long long const width = (long long)frame.right - frame.left;
    long long const height = (long long)frame.bottom - frame.top;
    if (width <= 0 || height <= 0 || width > INT_MAX / 4 || height > INT_MAX / 4)
        return false;
    w = int(width);
    h = int(height);
    return true;
}

bool InEffectControl(PF_EventExtra const* event)
{
    return event->context && event->context->window_type == PF_Window_EFFECT && event->effect_win.area == PF_EA_CONTROL;
}

// The COLOR definition the event is about; null when the host gave none there.
PF_ParamDef* ColorDefinition(PF_ParamDef* params[], PF_EventExtra const* event)
{
    if (!params || event->effect_win.index < 0)
        return nullptr;
    PF_ParamDef* def = params[event->effect_win.index];
    return def && def->param_type == PF_Param_COLOR ? def : nullptr;
}

PF_Err DoClick(PF_InData* in_data, PF_EventExtra* event)
{
    AEGP_SuiteHandler suites(in_data->basic_suite);
    if (PF_Err err = suites.PluginHelperSuite2()->SetClickMode(kClickStartsDrag))
        return err;
    event->u.do_click.send_drag = 1;
    event->out_flags = PF_EO_HANDLED_EVENT;
    return PF_Err_NONE;
}

PF_Err Drag(PF_ParamDef* params[], PF_EventExtra* event)
{
    if (!InEffectControl(event))
        return PF_Err_NONE;
    PF_ParamDef* def = ColorDefinition(params, event);
    if (!def)
        return PF_Err_NONE;
    ControlFrame const frame = FrameOf(event);
    float const px = float(event->u.drag.screen_point.x) - frame.left;
    float const py = float(event->u.drag.screen_point.y) - frame.top;
    float const dx = px - frame.w / 2.0f;
    float const dy = py - frame.h / 2.0f;
    PF_Pixel& value = def->u.color.value;
    unsigned char rgb[3];
    if (ColorWheelColor(dx, dy, ColorWheelRadius(frame.w, frame.h), rgb))
    {
        value.red = rgb[0];
        value.green = rgb[1];
        value.blue = rgb[2];
    }
    else if (py > kAlphaRowsBelow && frame.w > 0.0f)
    {
        // A drag goes on outside the control: past either end the alpha stays at that end rather
        // than wrapping round.
        value.alpha = static_cast<A_u_char>(int(std::clamp(px * 255.0f / frame.w, 0.0f, 255.0f)));
    }
    else
    {
        return PF_Err_NONE;
    }
    def->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    return PF_Err_NONE;
}

// The four Drawbot suites for one DRAW; released on every way out, also when a later step throws.
class DrawbotScope
{
public:
    DrawbotScope(PF_InData* in_data, PF_OutData* out_data) : m_In(in_data), m_Out(out_data)
    {
        m_Err = AEFX_AcquireDrawbotSuites(in_data, out_data, &m_Suites);
        m_Held = m_Err == PF_Err_NONE;
    }
    ~DrawbotScope()
    {
        if (m_Held)
            AEFX_ReleaseDrawbotSuites(m_In, m_Out);
    }
    DrawbotScope(DrawbotScope const&) = delete;
    DrawbotScope& operator=(DrawbotScope const&) = delete;

    PF_Err error() const
    {
        return m_Err;
    }
    DRAWBOT_Suites const& suites() const
    {
        return m_Suites;
    }
    PF_Err release()
    {
        m_Held = false;
        return AEFX_ReleaseDrawbotSuites(m_In, m_Out);
    }

private:
    PF_InData* m_In;
    PF_OutData* m_Out;
    DRAWBOT_Suites m_Suites{};
    PF_Err m_Err;
    bool m_Held;
};

// Keeps the first error: a later one only counts when there was none before.
void Keep(PF_Err& err, PF_Err later)
{
    if (err == PF_Err_NONE)
        err = later;
}

PF_Err DrawingReference(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra const* event,
                        DRAWBOT_DrawRef* drawing_ref)
{
    PF_EffectCustomUISuite1 const* customUI = nullptr;
    PF_Err err = AEFX_AcquireSuite(in_data, out_data, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, nullptr,
                                   &customUI);
    if (err != PF_Err_NONE)
        return err;
    err = customUI->GetDrawingReference(event->context, drawing_ref);
    Keep(err, AEFX_ReleaseSuite(in_data, out_data, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, nullptr));
    return err;
}

// The wheel image at the control's place, then the marker: a black ring around the colour's hue and
// saturation.
PF_Err DrawControl(DRAWBOT_Suites const& db, DRAWBOT_SupplierRef supplier, DRAWBOT_SurfaceRef surface,
                   PF_EventExtra const* event, float hue, float saturation)
{
    // A control without area shows nothing.
    int w = 0;
    int h = 0;
    if (!ImageSize(event->effect_win.current_frame, w, h))
        return PF_Err_NONE;
    ControlFrame const frame = FrameOf(event);

    DRAWBOT_Boolean prefersRGBA = 0;
    PF_Err err = db.supplier->PrefersRGBA(supplier, &prefersRGBA);
    if (err != PF_Err_NONE)
        return err;
    DRAWBOT_PixelLayout const layout = prefersRGBA ? DRAWBOT_PixelLayout_RGBA : DRAWBOT_PixelLayout_BGRA;
    unsigned char const* pixels = getColorPickerImage(w, h, prefersRGBA ? 1 : 0);
    DRAWBOT_ImageRef image = nullptr;
    err = db.supplier->NewImageFromBuffer(supplier, w, h, w * 4, layout, pixels, &image);
    if (err != PF_Err_NONE)
        return err;
    DRAWBOT_PointF32 const origin = {frame.left, frame.top};
    err = db.surface->DrawImage(surface, image, &origin, 1.0f);
    Keep(err, db.supplier->ReleaseObject(image));

    DRAWBOT_PathRef path = nullptr;
    if (err == PF_Err_NONE)
        err = db.supplier->NewPath(supplier, &path);
    if (err != PF_Err_NONE)
        return err;

    float const rm = ColorWheelRadius(frame.w, frame.h) * saturation;
    float const a = hue + kPi;
    DRAWBOT_PointF32 const centre = {frame.left + frame.w / 2.0f + std::cos(a) * rm,
                                     frame.top + frame.h / 2.0f + std::sin(a) * rm};
    err = db.path->AddArc(path, &centre, kMarkerRadius, 0.0f, 360.0f);
    DRAWBOT_PenRef pen = nullptr;
    if (err == PF_Err_NONE)
    {
        DRAWBOT_ColorRGBA const black = {0.0f, 0.0f, 0.0f, 1.0f};
        err = db.supplier->NewPen(supplier, &black, kMarkerPenWidth, &pen);
    }
    if (err == PF_Err_NONE)
        err = db.surface->StrokePath(surface, pen, path);
    Keep(err, db.supplier->ReleaseObject(path));
    if (pen)
        Keep(err, db.supplier->ReleaseObject(pen));
    return err;
}

PF_Err Draw(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_EventExtra* event)
{
    DrawbotScope drawbot(in_data, out_data);
    PF_Err err = drawbot.error();
    if (err != PF_Err_NONE)
        return err;
    DRAWBOT_Suites const& db = drawbot.suites();

    DRAWBOT_DrawRef drawing_ref = nullptr;
    DRAWBOT_SupplierRef supplier = nullptr;
    DRAWBOT_SurfaceRef surface = nullptr;
    err = DrawingReference(in_data, out_data, event, &drawing_ref);
    if (err == PF_Err_NONE)
        err = db.drawbot->GetSupplier(drawing_ref, &supplier);
    if (err == PF_Err_NONE)
        err = db.drawbot->GetSurface(drawing_ref, &surface);

    // Premiere Pro is not asked for the colour: the marker stays at the centre there.
    float hue = 0.0f;
    float saturation = 0.0f;
    PF_ParamDef* def = ColorDefinition(params, event);
    if (err == PF_Err_NONE && !IsPremiere(in_data) && def)
    {
        AEGP_SuiteHandler suites(in_data->basic_suite);
        PF_PixelFloat color{};
        err = suites.ColorParamSuite1()->GetFloatingPointColorFromColorDef(in_data->effect_ref, def, &color);
        if (err == PF_Err_NONE)
            ColorWheelPosition(color.red, color.green, color.blue, hue, saturation);
    }

    if (err == PF_Err_NONE && event->effect_win.area == PF_EA_CONTROL)
        err = DrawControl(db, supplier, surface, event, hue, saturation);

    Keep(err, drawbot.release());
    if (err == PF_Err_NONE)
        event->out_flags = PF_EO_HANDLED_EVENT;
    return err;
}

PF_Err AdjustCursor(PF_EventExtra* event)
{
    if (!InEffectControl(event))
        return PF_Err_NONE;
    PF_Rect const& frame = event->effect_win.current_frame;
    int w = 0;
    int h = 0;
    if (!ImageSize(frame, w, h))
        return PF_Err_NONE;
    long long const x = (long long)event->u.adjust_cursor.screen_point.x - frame.left;
    long long const y = (long long)event->u.adjust_cursor.screen_point.y - frame.top;
    // The host may report the cursor anywhere; only points on the control read its image.
    if (x < 0 || y < 0 || x >= w || y >= h)
        return PF_Err_NONE;
    unsigned char const* image = getColorPickerImage(w, h, getColorPickerImageLayout());
    // Alpha is the fourth byte in either order: non-zero over the wheel, the value strip and the
    // alpha strip past its first column.
    if (image && image[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + 3] != 0)
        event->u.adjust_cursor.set_cursor = PF_Cursor_PICKER;
    return PF_Err_NONE;
}

} // namespace

PF_Err HandleColorUIEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef*,
                          PF_EventExtra* event)
{
    switch (event->event_type)
    {
    case PF_Event_DO_CLICK: return DoClick(in_data, event);
    case PF_Event_DRAG: return Drag(params, event);
    case PF_Event_DRAW: return Draw(in_data, out_data, params, event);
    case PF_Event_ADJUST_CURSOR: return AdjustCursor(event);
    default: return PF_Err_NONE;
    }
}
