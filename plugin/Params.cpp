// PARAMS_SETUP, USER_CHANGED_PARAM and UPDATE_PARAMS_UI: the bridge between the script's parameters
// and the host's.

#include "plugin/ChannelOrder.h"
#include "plugin/FrameLock.h"
#include "plugin/IPlugin.h"
#include "plugin/Quorvix.h"
#include "plugin/SequenceData.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Host ids: script parameters take their host index plus 2, the purge pair fixed ids.
constexpr A_long kParamIdOffset = 2;
// The hidden slider and the button get these ids rather than the host index plus 2 that script
// parameters get, so the pair keeps the same ids however many script parameters come before it.
constexpr A_long kPurgeIdParamId = 0x12345;
constexpr A_long kPurgeButtonParamId = 0x12346;

// Supervised, so the host sends USER_CHANGED_PARAM when the value changes, and shown with its
// twirly collapsed.
constexpr PF_ParamFlags kSupervisedTwirly = PF_ParamFlag_SUPERVISE | PF_ParamFlag_COLLAPSE_TWIRLY;
constexpr PF_FpShort kCurveTolerance = 0.05f;

// The purge pair changes the hidden slider's value; its range holds any time in hours.
constexpr PF_FpShort kPurgeIdMax = 1000000000.0f;
// Eight decimal places of an hour, so a change of a fraction of a second still gives the slider a
// different value.
constexpr A_short kPurgeIdPrecision = 8;

constexpr char const* kPurgeIdName = "PurgeId";
constexpr char const* kPurgeLabel = "Purge";
constexpr char const* kOptionsButtonName = " ";

// Whole seconds since the system clock's epoch, as hours: 7200 seconds give 2.0. Each press of
// Purge stores a new reading, and the host sees a changed value when at least a second has passed.
double HoursNow()
{
    auto const seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return double(seconds.count()) / 3600.0;
}

// Truncation towards zero, as a C cast does, but defined for every float: NaN gives 0 and values
// beyond the 32-bit range saturate.
int32_t Truncate(double v)
{
    // NaN fails every comparison below, so it has to be caught first; 3e9 gives INT32_MAX and -3e9
    // gives INT32_MIN.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

// 16.16 fixed point, rounded half away from zero.
PF_Fixed ToFixed(float v)
{
    // Half a unit is added, or subtracted for negatives, before truncating. 1.5 scales to 98304
    // exactly, and -0.25 becomes -16384.5, which truncates to -16384.
    double const scaled = double(v) * 65536.0;
    return Truncate(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
}

float FromFixed(PF_Fixed v)
{
    return float(double(v) / 65536.0);
}

// The host's name field holds 31 characters and a terminating zero: longer names are cut.
void SetName(PF_ParamDef& def, std::string const& name)
{
    // Copies at most PF_MAX_EFFECT_PARAM_NAME_LEN - 1 bytes and always writes the NUL, so a longer
    // or exactly full name never overruns the field.
    std::size_t const length = std::min(name.size(), std::size_t(PF_MAX_EFFECT_PARAM_NAME_LEN - 1));
    std::memcpy(def.name, name.data(), length);
    def.name[length] = '\0';
}

bool IsHidden(Parameter const& p)
{
    return (p.m_Flags & Parameter::Hidden) != 0;
}

// The first host index of each script parameter type; null for types nothing records.
uint32_t* StartOf(uint32_t type)
{
    // Host index 0 is the input layer, so a stored 0 means no parameter of that type has been
    // added yet.
    switch (type)
    {
    case Parameter::FLOAT: return &s_ParamsStart;
    case Parameter::POINT: return &s_PointsStart;
    case Parameter::COLOR: return &s_ColorsStart;
    case Parameter::LAYER: return &s_LayersStart;
    case Parameter::POINT2D: return &s_Points2Start;
    case Parameter::TEXTURE: return &s_TextureStart;
    case Parameter::PATH: return &s_PathsStart;
    case Parameter::BOOL: return &s_BoolsStart;
    case Parameter::POPUP: return &s_PopupsStart;
    case Parameter::ANGLE: return &s_AngleStart;
    default: return nullptr;
    }
}

// The host definition of a script parameter; false for a type the host has no control for.
bool Describe(Parameter const& p, PF_ParamDef& def)
{
    // Only the fields of the matching union member are set. The caller passes a zeroed definition,
    // so any member left unset stays 0.
    Parameter::Value const& v = p.m_Value;
    switch (p.m_Type)
    {
    case Parameter::FLOAT:
        def.param_type = PF_Param_FLOAT_SLIDER;
        def.flags = kSupervisedTwirly;
        def.u.float_slider.value = v.x;
        def.u.float_slider.default_value = v.x;
        // The valid range and the slider range are both the script's min and max, so the user
        // cannot drag or type a value outside them.
        def.u.float_slider.valid_min = def.u.float_slider.slider_min = p.m_Min.x;
        def.u.float_slider.valid_max = def.u.float_slider.slider_max = p.m_Max.x;
        def.u.float_slider.precision = p.GetPrecision();
        def.u.float_slider.display_flags = 0;
        def.u.float_slider.curve_tolerance = kCurveTolerance;
        return true;
    case Parameter::POINT:
        def.param_type = PF_Param_POINT_3D;
        def.u.point3d.x_value = def.u.point3d.x_default = v.x;
        def.u.point3d.y_value = def.u.point3d.y_default = v.y;
        def.u.point3d.z_value = def.u.point3d.z_default = v.z;
        return true;
    case Parameter::COLOR:
        // Colour defaults are given on a 0 to 255 scale.
        def.param_type = PF_Param_COLOR;
        def.flags = kSupervisedTwirly;
        def.u.color.value.alpha = 255;
        // Each channel is truncated, not rounded, and then narrowed to 8 bits: 200.9 gives 200.
        // Values outside 0 to 255 wrap when narrowed, because Truncate only clamps to the 32-bit
        // range.
        def.u.color.value.red = A_u_char(Truncate(v.x));
        def.u.color.value.green = A_u_char(Truncate(v.y));
        def.u.color.value.blue = A_u_char(Truncate(v.z));
        def.u.color.default_value = def.u.color.value;
        return true;
    case Parameter::LAYER:
        def.param_type = PF_Param_LAYER;
        def.flags = PF_ParamFlag_SUPERVISE;
        def.u.layer.default_layer = 0;
        return true;
    case Parameter::POINT2D:
        def.param_type = PF_Param_POINT;
        def.flags = kSupervisedTwirly;
        def.u.point.x_value = def.u.point.x_default = ToFixed(v.x);
        def.u.point.y_value = def.u.point.y_default = ToFixed(v.y);
        def.u.point.restrict_bounds = 0;
        return true;
    case Parameter::TEXTURE:
        // A texture choice is shown as a popup whose selection always starts at the first entry.
        // The choices pointer refers into the Parameter's own string, so that string must outlive
        // the definition.
        def.param_type = PF_Param_POPUP;
        def.flags = PF_ParamFlag_SUPERVISE;
        def.u.popup.value = 0;
        def.u.popup.default_value = 0;
        def.u.popup.num_choices = A_short(p.m_NumChoices);
        def.u.popup.choices = p.m_Choices.c_str();
        return true;
    case Parameter::PATH:
        def.param_type = PF_Param_PATH;
        def.flags = PF_ParamFlag_SUPERVISE;
        def.u.path.default_value = 0;
        return true;
    case Parameter::BOOL:
        def.param_type = PF_Param_CHECKBOX;
        def.flags = PF_ParamFlag_SUPERVISE;
        def.u.checkbox.value = v.GetInt();
        def.u.checkbox.default_value = PF_Boolean(v.GetInt());
        def.u.checkbox.label = "";
        return true;
    case Parameter::POPUP:
        def.param_type = PF_Param_POPUP;
        def.flags = PF_ParamFlag_SUPERVISE;
        def.u.popup.value = A_short(v.GetInt());
        def.u.popup.default_value = A_short(v.GetInt());
        def.u.popup.num_choices = A_short(p.m_NumChoices);
        def.u.popup.choices = p.m_Choices.c_str();
        return true;
    case Parameter::GROUP_START: def.param_type = PF_Param_GROUP_START; return true;
    case Parameter::GROUP_END: def.param_type = PF_Param_GROUP_END; return true;
    case Parameter::ANGLE:
        def.param_type = PF_Param_ANGLE;
        def.flags = kSupervisedTwirly;
        // Degrees as 16.16 fixed point, truncated rather than rounded like ToFixed: 45.5 gives
        // 2981888.
        def.u.angle.value = def.u.angle.default_value = Truncate(double(v.x) * 65536.0);
        return true;
    default: return false;
    }
}

PF_Err AddPurgeParams(PF_InData* in_data, PF_OutData* out_data)
{
    double const hours = HoursNow();
    // The slider starts at the current hour. Because the host's cache covers parameter values,
    // writing a new hour later makes every cached frame differ from the new state.
    PF_ParamDef purgeId{};
    purgeId.param_type = PF_Param_FLOAT_SLIDER;
    purgeId.ui_flags = PF_PUI_INVISIBLE;
    SetName(purgeId, kPurgeIdName);
    purgeId.u.float_slider.value = hours;
    purgeId.u.float_slider.default_value = PF_FpShort(hours);
    purgeId.u.float_slider.valid_min = purgeId.u.float_slider.slider_min = 0.0f;
    purgeId.u.float_slider.valid_max = purgeId.u.float_slider.slider_max = kPurgeIdMax;
    purgeId.u.float_slider.precision = kPurgeIdPrecision;
    purgeId.u.float_slider.curve_tolerance = kCurveTolerance;
    purgeId.uu.id = kPurgeIdParamId;
    if (PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &purgeId))
        return err;

    PF_ParamDef purge{};
    purge.param_type = PF_Param_BUTTON;
    purge.ui_flags = PF_PUI_STD_CONTROL_ONLY;
    purge.flags = PF_ParamFlag_SUPERVISE | PF_ParamFlag_CANNOT_TIME_VARY;
    purge.u.button.label = kPurgeLabel;
    purge.uu.id = kPurgeButtonParamId;
    if (PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &purge))
        return err;
    // Counted only after both adds succeed. If the second add fails, the slider stays added but is
    // not counted.
    out_data->num_params += 2;
    return PF_Err_NONE;
}

// The effect's Options button carries no text of its own.
PF_Err BlankOptionsButton(PF_InData* in_data, PF_OutData* out_data)
{
    PF_EffectUISuite1 const* suite = nullptr;
    // Any error from acquiring the suite is returned to ParamsSetup, which passes it on to the
    // host.
    if (PF_Err err = AEFX_AcquireSuite(in_data, out_data, kPFEffectUISuite, kPFEffectUISuiteVersion1, nullptr, &suite))
        return err;
    PF_Err const err = suite->SetOptionsButtonName(in_data->effect_ref, kOptionsButtonName);
    AEFX_ReleaseSuite(in_data, out_data, kPFEffectUISuite, kPFEffectUISuiteVersion1, nullptr);
    return err;
}

SequenceData* InstanceData(PF_InData* in_data)
{
    // Null when the host has not yet given this instance sequence data; callers return without
    // doing anything then.
    return SequenceData::Of(in_data->sequence_data);
}

// Checks a checked-out definition in again on every way out of a conversion.
class Checkout
{
public:
    Checkout(PF_InData* in_data, PF_ParamIndex index) : m_InData(in_data)
    {
        // The definition is taken at the host's current time with its time step and scale, so the
        // values are the ones of the frame being handled. m_Err records whether the check-out
        // worked.
        m_Err = in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time, in_data->time_step,
                                              in_data->time_scale, &m_Def);
    }
    ~Checkout()
    {
        // Runs on every path out of the scope, including an early return after a failed check-out.
        m_InData->inter.checkin_param(m_InData->effect_ref, &m_Def);
    }
    Checkout(Checkout const&) = delete;
    Checkout& operator=(Checkout const&) = delete;

    PF_Err error() const
    {
        return m_Err;
    }
    PF_ParamDef* def()
    {
        return &m_Def;
    }

private:
    PF_InData* m_InData;
    PF_ParamDef m_Def{};
    PF_Err m_Err = PF_Err_NONE;
};

// A layer parameter's world uploaded into the parameter's texture: the index plus one when it
// was, so the plug-in keeps the texture name the upload stored; 0 when there is no layer.
int32_t UploadLayer(PF_InData* in_data, PF_LayerDef& layer, unsigned index)
{
    // A layer parameter with no layer chosen has no pixel data. Returning 0 tells the script there
    // is no texture.
    if (!layer.data)
        return 0;
    void* pixels = nullptr;
    // bits is the depth per channel. It is also what sizes the packed rows below.
    int const bits = GetPixelData(in_data, &pixels, &layer);
    if (!pixels)
        return 0;
    long rowBytes = layer.rowbytes;
    // Premiere Pro's layers come in its own channel order: the texture gets them in the engine's.
    std::vector<unsigned char> reordered;
    if (IsPremiere(in_data))
    {
        // Negative sizes clamp to 0, which empties the buffer and ends the upload.
        uint32_t const columns = uint32_t(std::max<A_long>(layer.width, 0));
        uint32_t const rows = uint32_t(std::max<A_long>(layer.height, 0));
        // Four channels of bits/8 bytes each give columns * bits / 2 bytes: 100 columns at 8 bits
        // take 400 bytes, and at 32 bits 1600 bytes. This packed stride replaces the host's row
        // padding.
        rowBytes = long(uint32_t(columns * unsigned(bits)) / 2u);
        reordered.resize(size_t(rows) * size_t(rowBytes));
        if (reordered.empty())
            return 0;
        CopyRowsReversed(static_cast<unsigned char const*>(pixels), layer.rowbytes, reordered.data(), rowBytes, columns,
                         rows, unsigned(bits));
        pixels = reordered.data();
    }
    IPlugin& plugin = GetPlugin(0);
    // The upload needs the plug-in's GL context to be current and the frame mutex to be held. If
    // the lock cannot be taken, nothing is uploaded and the script sees no layer.
    FrameLock lock(plugin);
    if (!lock.taken())
        return 0;
    plugin.grabIntoTexture(int(index), pixels, unsigned(layer.width), unsigned(layer.height), unsigned(bits), rowBytes);
    return int32_t(index + 1);
}

} // namespace

PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[])
{
    IPlugin& plugin = GetPlugin(0);
    // Host index 0 is the effect's input layer. Script parameters are numbered from 1 in the order
    // they are added.
    out_data->num_params = 1;
    for (unsigned i = 0; i < plugin.getNumParams(); ++i)
    {
        Parameter const& p = plugin.getParamDesc(i);
        // Hidden and undescribable parameters get no host index and no entry in
        // s_MapPlugin2AEParam, so later passes skip them.
        if (IsHidden(p))
            continue;
        PF_ParamDef def{};
        if (!Describe(p, def))
            continue;
        A_long const hostIndex = out_data->num_params;
        // Only the first parameter of each type records its start. Example: FLOAT, COLOR, FLOAT
        // put host index 1 in s_ParamsStart and 2 in s_ColorsStart.
        if (uint32_t* start = StartOf(p.m_Type); start && *start == 0)
            *start = uint32_t(hostIndex);
        // A group end closes its group and carries no name of its own.
        if (p.m_Type != Parameter::GROUP_END)
            SetName(def, p.m_UIName);
        // The first script parameter, at host index 1, gets id 3. The ids follow the host index,
        // so they depend on the order and the number of parameters added before.
        def.uu.id = hostIndex + kParamIdOffset;
        // A parameter the host refuses ends the list there; set-up goes on without the rest.
        if (in_data->inter.add_param(in_data->effect_ref, -1, &def) != PF_Err_NONE)
            break;
        s_MapPlugin2AEParam[i] = unsigned(hostIndex);
        ++out_data->num_params;
    }
    // Taken before the purge pair is added, so the hidden slider sits at host index s_ParamsNum
    // and the button at s_ParamsNum + 1. Example: the input plus 3 script parameters give 4, so
    // the slider is at 4 and the button at 5.
    s_ParamsNum = uint32_t(out_data->num_params);

    if (s_NeedsPurge)
    {
        if (PF_Err err = AddPurgeParams(in_data, out_data))
            return err;
    }
    if (!IsPremiere(in_data))
    {
        if (PF_Err err = BlankOptionsButton(in_data, out_data))
            return err;
    }
    PF_CustomUIInfo ui{};
    // Registers custom UI events for the effect pane.
    ui.events = PF_CustomEFlag_EFFECT;
    return in_data->inter.register_ui(in_data->effect_ref, &ui);
}

void UpdateParametersValues(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], bool all)
{
    AEGP_SuiteHandler suites(in_data->basic_suite);
    IPlugin& plugin = GetPlugin(0);
    for (unsigned i = 0; i < plugin.getNumParams(); ++i)
    {
        Parameter const& p = plugin.getParamDesc(i);
        if (IsHidden(p))
            continue;
        // Unless all is set, layers, texture popups and paths are left out, so a UI update never
        // uploads layer pixels.
        if (!all && (p.m_Type == Parameter::LAYER || p.m_Type == Parameter::TEXTURE || p.m_Type == Parameter::PATH))
            continue;
        auto const mapped = s_MapPlugin2AEParam.find(i);
        // A stored host index with its top bit set counts as unmapped and is skipped.
        if (mapped == s_MapPlugin2AEParam.end() || int32_t(mapped->second) < 0)
            continue;
        int const hostIndex = int(mapped->second);
        // Checked in again when checkout goes out of scope at the end of each loop turn.
        Checkout checkout(in_data, hostIndex);
        // Once the host refuses a check-out, it is not asked for the others.
        if (checkout.error() != PF_Err_NONE)
            return;
        UpdateParameterValue(suites, in_data, out_data, checkout.def(), hostIndex);
    }
}

void UpdateParameterValue(AEGP_SuiteHandler& suites, PF_InData* in_data, PF_OutData*, PF_ParamDef* def, int hostIndex)
{
    // The reverse map is filled only by UpdateParametersUI. Before that first runs, each lookup
    // misses and no value reaches the script.
    auto const mapped = s_MapAEParam2Plugin.find(unsigned(hostIndex));
    if (mapped == s_MapAEParam2Plugin.end())
        return;
    unsigned const index = mapped->second;
    IPlugin& plugin = GetPlugin(0);
    uint32_t const flags = plugin.getParamDesc(index).m_Flags;

    Parameter::Value value;
    switch (def->param_type)
    {
    // The script receives index + 1 after an upload and 0 without one, in place of pixel data.
    case PF_Param_LAYER: value.SetInt(UploadLayer(in_data, def->u.layer, index)); break;
    case PF_Param_ANGLE: value.x = FromFixed(def->u.angle.value); break;
    case PF_Param_CHECKBOX: value.SetInt(def->u.checkbox.value); break;
    case PF_Param_POPUP: value.SetInt(def->u.popup.value); break;
    case PF_Param_COLOR:
    {
        PF_PixelFloat colour{};
        // The suite gives the colour as floats, including alpha, rather than as the 0 to 255 bytes
        // it was declared with.
        suites.ColorParamSuite1()->GetFloatingPointColorFromColorDef(in_data->effect_ref, def, &colour);
        value.x = colour.red;
        value.y = colour.green;
        value.z = colour.blue;
        value.w = colour.alpha;
        break;
    }
    case PF_Param_POINT:
        value.x = FromFixed(def->u.point.x_value);
        value.y = FromFixed(def->u.point.y_value);
        // Back to full-resolution layer pixels.
        if (flags & Parameter::RemoveScale)
        {
            // The host reports points at the downsampled resolution. Dividing by the downsample
            // ratio gives full resolution, and x is also multiplied by the pixel aspect. Example:
            // at half resolution with square pixels, 100 becomes 200.
            float const undoX = float(in_data->downsample_x.den) / float(in_data->downsample_x.num);
            float const aspect = float(in_data->pixel_aspect_ratio.num) / float(in_data->pixel_aspect_ratio.den);
            float const undoY = float(in_data->downsample_y.den) / float(in_data->downsample_y.num);
            value.x = value.x * undoX * aspect;
            value.y = value.y * undoY;
        }
        break;
    case PF_Param_FLOAT_SLIDER:
        value.x = float(def->u.float_slider.value);
        // Lengths in pixels follow the frame's resolution.
        if (flags & Parameter::ScaleByWidth)
            value.x *= float(in_data->downsample_x.num) / float(in_data->downsample_x.den);
        if (flags & Parameter::ScaleByHeight)
            value.x *= float(in_data->downsample_y.num) / float(in_data->downsample_y.den);
        break;
    case PF_Param_POINT_3D:
        value.x = float(def->u.point3d.x_value);
        value.y = float(def->u.point3d.y_value);
        value.z = float(def->u.point3d.z_value);
        break;
    default: break;
    }
    // Every mapped parameter is set, even for a type not handled above, in which case the value is
    // left as constructed.
    plugin.setParam(index, value);
}

void UpdateParametersUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[])
{
    PF_BasicSuite const* basic = in_data->basic_suite;
    PF_ParamUtilsSuite const* suite = nullptr;
    A_long version = 0;
    // The newest version the host offers is used. If none is offered, suite stays null and only
    // the maps are rebuilt.
    for (A_long v : {kPFParamUtilsSuiteVersion3, kPFParamUtilsSuiteVersion2, kPFParamUtilsSuiteVersion1})
    {
        void const* table = nullptr;
        if (basic && basic->AcquireSuite(kPFParamUtilsSuite, v, &table) == PF_Err_NONE)
        {
            suite = static_cast<PF_ParamUtilsSuite const*>(table);
            version = v;
            break;
        }
    }

    IPlugin& plugin = GetPlugin(0);
    PF_Err err = PF_Err_NONE;
    for (unsigned i = 0; i < plugin.getNumParams(); ++i)
    {
        Parameter const& p = plugin.getParamDesc(i);
        if (IsHidden(p))
            continue;
        auto const mapped = s_MapPlugin2AEParam.find(i);
        // 0 is the input layer, so it also means the parameter has no host index.
        unsigned const hostIndex = mapped == s_MapPlugin2AEParam.end() ? 0 : mapped->second;
        if (hostIndex == 0)
            continue;
        if (params && params[hostIndex])
        {
            // The update is made on a copy, so the host's own parameter array is left unchanged.
            PF_ParamDef copy = *params[hostIndex];
            if (p.m_Flags & Parameter::Disabled)
                copy.ui_flags |= PF_PUI_DISABLED;
            else
                copy.ui_flags &= ~PF_PUI_DISABLED;
            SetName(copy, p.m_UIName);
            // After the first refusal no more updates are sent; the maps are still rebuilt.
            if (err == PF_Err_NONE && suite)
                err = suite->UpdateParamUI(in_data->effect_ref, PF_ParamIndex(hostIndex), &copy);
        }
        // Both maps are rewritten on every pass, so UpdateParameterValue can find each shown
        // parameter from here on.
        s_MapAEParam2Plugin[hostIndex] = i;
        s_MapPlugin2AEParam[i] = hostIndex;
    }

    // Released only if a version was acquired, and by the version that was acquired.
    if (version != 0)
        basic->ReleaseSuite(kPFParamUtilsSuite, version);
    // Asks the host to redraw the controls after the name and disabled changes.
    out_data->out_flags |= PF_OutFlag_REFRESH_UI;
}

PF_Err UserChangedParam(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_UserChangedParamExtra const* extra)
{
    SequenceData* data = InstanceData(in_data);
    if (!data)
        return PF_Err_NONE;
    // The instance is made current before any early return, so later instance-bound calls act on
    // this effect.
    GetPlugin(0).setSequenceData(data->m_State);
    if (!extra || !params)
        return PF_Err_NONE;
    PF_ParamIndex const index = extra->param_index;
    // Index 0 is the input layer, which no script parameter maps to.
    if (index <= 0 || !params[index])
        return PF_Err_NONE;

    PF_ParamDef* def = params[index];
    if (def->param_type != PF_Param_BUTTON)
    {
        AEGP_SuiteHandler suites(in_data->basic_suite);
        UpdateParameterValue(suites, in_data, out_data, def, index);
        return PF_Err_NONE;
    }
    // "Purge": a new value of the hidden slider makes the host drop every frame it cached.
    if (!s_NeedsPurge || uint32_t(index) != s_ParamsNum + 1 || !params[s_ParamsNum])
        return PF_Err_NONE;
    PF_ParamDef* purgeId = params[s_ParamsNum];
    purgeId->u.float_slider.value = HoursNow();
    // Without this flag the host would not take up the slider's new value.
    purgeId->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    return PF_Err_NONE;
}

PF_Err UpdateParamsUI(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[])
{
    SequenceData* data = InstanceData(in_data);
    if (!data)
        return PF_Err_NONE;
    IPlugin& plugin = GetPlugin(0);
    plugin.setSequenceData(data->m_State);
    // The composition size is set first so the scaling in UpdateParameterValue and the script's UI
    // update see the current frame.
    plugin.setCompositionSize(data->m_CompWidth, data->m_CompHeight, data->m_CompPixelAspect);
    UpdateParametersValues(in_data, out_data, params, false);
    // Runs between pulling the values and pushing the UI, so the script can use the new values to
    // change names and disabled flags that UpdateParametersUI then sends to the host.
    plugin.preUIUpdate();
    UpdateParametersUI(in_data, out_data, params);
    return PF_Err_NONE;
}
