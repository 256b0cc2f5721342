// A tiny effect module for testing the host stand-in: it notes every command it receives and
// uses the host's callbacks and suites the way an effect does, so tests can check the host's side.
//
// Its effect: the output is the input with red, green and blue multiplied by "Gain" (alpha kept).
// "Mode" Two adds a border of kBorder pixels around the layer. "Matte" is a layer parameter whose
// size it notes. Frames go through both roads: FRAME_SETUP / RENDER and the smart pair.

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/mac/CoreFoundation.h"
#include "sdk/Effect.h"

namespace
{

// Every entry that Note writes, each ended by ';', kept until FakeModuleReset clears it.
std::string s_Record;

constexpr A_long kBorder = 4;
// Checkout ids: kExtentId serves only the first, empty-rectangle checkout in SmartPreRender, while
// kPixelsId ties the second checkout to the pixels SmartRender asks for under the same id.
constexpr A_long kExtentId = 0x123455;
constexpr A_long kPixelsId = 0x123456;
// Host indices of the parameters it adds.
constexpr PF_ParamIndex kMode = 1;
// Index 0 is the input layer (read as params[0]->u.layer), so Mode, Gain and Matte become 1, 2 and
// 3 because ParamsSetup appends them in that order.
constexpr PF_ParamIndex kGain = 2;
constexpr PF_ParamIndex kMatte = 3;

// Appends one entry and its ';' separator, so tests can split the record back into entries in call
// order.
void Note(const std::string& text)
{
    s_Record += text;
    s_Record += ';';
}

bool IsPremiere(const PF_InData* in)
{
    return in->appl_id == PF_APPL_ID_PREMIERE_PRO;
}

// Handed to register_ui in ParamsSetup; only the first field is set.
PF_CustomUIInfo s_UI = {PF_CustomEFlag_EFFECT, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Bundle reference first; when the host gives none, falls back to the resource file path and notes
// the error code that the call returned.
void NotePlatformData(PF_InData* in)
{
    CFBundleRef bundle = nullptr;
    in->utils->get_platform_data(in->effect_ref, PF_PlatData_BUNDLE_REF, &bundle);
    if (bundle)
    {
        CFURLRef resources = CFBundleCopyResourcesDirectoryURL(bundle);
        char folder[1024] = {};
        CFURLGetFileSystemRepresentation(resources, true, reinterpret_cast<UInt8*>(folder), sizeof(folder));
        CFRelease(resources);
        Note(std::string("resources=") + folder);
        return;
    }
    char path[PF_PLATFORM_PATH_BYTES] = {};
    PF_Err err = in->utils->get_platform_data(in->effect_ref, PF_PlatData_RES_FILE_PATH, path);
    Note("path=" + std::string(path) + ",err=" + std::to_string(err));
}

// Builds an 8-byte global handle with byte 0 set to 1 and, outside Premiere Pro, the registered
// plug-in id from byte 4 on; the handle is stored even when registration fails, and that error is
// returned.
PF_Err GlobalSetup(PF_InData* in, PF_OutData* out)
{
    NotePlatformData(in);
    out->my_version = 0x000C0000;
    out->out_flags = PF_OutFlag_SEND_UPDATE_PARAMS_UI | PF_OutFlag_DEEP_COLOR_AWARE;
    out->out_flags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;

    // The handler holds its suites until it goes out of scope at the end of this function.
    AEGP_SuiteHandler suites(in->basic_suite);
    PF_Handle global = suites.HandleSuite2()->NewHandle(8);
    if (!global)
        return PF_Err_OUT_OF_MEMORY;
    auto* block = static_cast<unsigned char*>(suites.HandleSuite2()->LockHandle(global));
    block[0] = 1;
    PF_Err err = PF_Err_NONE;
    if (!IsPremiere(in))
    {
        AEGP_PluginID id = 0;
        err = suites.UtilitySuite7()->RegisterPlugin(nullptr, "FakeAGEP", &id);
        std::memcpy(block + 4, &id, sizeof(id));
    }
    suites.HandleSuite2()->UnlockHandle(global);
    out->global_data = global;

    // Premiere Pro only: the supported formats are cleared and then listed, all of them in
    // blue-first order.
    if (IsPremiere(in))
    {
        const PF_PixelFormatSuite1* formats = nullptr;
        if (AEFX_AcquireSuite(in, out, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, nullptr, &formats) ==
            PF_Err_NONE)
        {
            formats->ClearSupportedPixelFormats(in->effect_ref);
            formats->AddSupportedPixelFormat(in->effect_ref, PF_PixelFormat_BGRA_8u);
            formats->AddSupportedPixelFormat(in->effect_ref, PF_PixelFormat_BGRX_8u);
            formats->AddSupportedPixelFormat(in->effect_ref, PF_PixelFormat_BGRA_16u);
            formats->AddSupportedPixelFormat(in->effect_ref, PF_PixelFormat_BGRA_32f);
            AEFX_ReleaseSuite(in, out, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, nullptr);
        }
    }
    return err;
}

// Adds Mode, Gain and Matte in that order (-1 appends), then registers the custom UI; the first
// failing add is returned at once and the later parameters are not added.
PF_Err ParamsSetup(PF_InData* in, PF_OutData* out)
{
    PF_ParamDef def{};
    def.param_type = PF_Param_POPUP;
    std::strcpy(def.name, "Mode");
    // The choices string lives only until this function returns, so the host must copy it during
    // add_param.
    std::string choices = "One|Two"; // gone when the call returns: the host keeps its own copy
    def.u.popup.choices = choices.c_str();
    def.u.popup.num_choices = 2;
    def.u.popup.value = def.u.popup.default_value = 1;
    def.uu.id = 2;
    PF_Err err = in->inter.add_param(in->effect_ref, -1, &def);
    if (err != PF_Err_NONE)
        return err;

    PF_ParamDef gain{};
    gain.param_type = PF_Param_FLOAT_SLIDER;
    std::strcpy(gain.name, "Gain");
    gain.u.float_slider.value = 1;
    gain.u.float_slider.valid_max = gain.u.float_slider.slider_max = 4;
    gain.uu.id = 3;
    if ((err = in->inter.add_param(in->effect_ref, -1, &gain)) != PF_Err_NONE)
        return err;

    PF_ParamDef matte{};
    matte.param_type = PF_Param_LAYER;
    std::strcpy(matte.name, "Matte");
    matte.uu.id = 4;
    if ((err = in->inter.add_param(in->effect_ref, -1, &matte)) != PF_Err_NONE)
        return err;
    // Four counts the input layer as well as the three added parameters.
    out->num_params = 4;
    return in->inter.register_ui(in->effect_ref, &s_UI);
}

// The value of a parameter at the frame's time, through a check-out; notes what it saw.
PF_ParamDef Checkout(PF_InData* in, PF_ParamIndex index)
{
    // The definition is copied before check-in, so callers read fields from this copy; on a failed
    // checkout they get the zero-initialised definition unless the host wrote into it.
    PF_ParamDef def{};
    PF_Err err = in->inter.checkout_param(in->effect_ref, index, in->current_time, in->time_step, in->time_scale, &def);
    if (err != PF_Err_NONE)
        Note("checkout" + std::to_string(index) + "-err=" + std::to_string(err));
    // Checked in even when the checkout failed.
    in->inter.checkin_param(in->effect_ref, &def);
    return def;
}

// Bits per channel of a world as the host's suite for it says, 0 when it cannot tell.
int Depth(PF_InData* in, PF_OutData* out, PF_EffectWorld* world)
{
    // INVALID stays in place if the host's call leaves it unchanged, and then the switch below
    // returns 0.
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    if (IsPremiere(in))
    {
        const PF_PixelFormatSuite1* formats = nullptr;
        if (AEFX_AcquireSuite(in, out, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, nullptr, &formats) !=
            PF_Err_NONE)
            return 0;
        formats->GetPixelFormat(world, &format);
        AEFX_ReleaseSuite(in, out, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, nullptr);
    }
    else
    {
        const PF_WorldSuite2* worlds = nullptr;
        // Unlike the Premiere Pro branch, this one passes its own failure text, so a missing world
        // suite shows "Couldn't load suite." to the user.
        if (AEFX_AcquireSuite(in, out, kPFWorldSuite, kPFWorldSuiteVersion2, "Couldn't load suite.", &worlds) !=
            PF_Err_NONE)
            return 0;
        worlds->GetPixelFormat(world, &format);
        AEFX_ReleaseSuite(in, out, kPFWorldSuite, kPFWorldSuiteVersion2, "Couldn't load suite.");
    }
    // Both orders of each depth give the same size, e.g. ARGB64 and BGRA_16u both return 16.
    switch (format)
    {
    case PF_PixelFormat_ARGB32:
    case PF_PixelFormat_BGRA_8u: return 8;
    case PF_PixelFormat_ARGB64:
    case PF_PixelFormat_BGRA_16u: return 16;
    case PF_PixelFormat_ARGB128:
    case PF_PixelFormat_BGRA_32f: return 32;
    default: return 0;
    }
}

// The world's pixels through the pixel data suite (missing: the integer 13).
void* Pixels(PF_InData* in, PF_EffectWorld* world)
{
    // Acquired straight from the basic suite, without the helper, so a missing suite becomes a
    // throw rather than a message for the user.
    const PF_PixelDataSuite1* data = nullptr;
    if (in->basic_suite->AcquireSuite(kPFPixelDataSuite, kPFPixelDataSuiteVersion1,
                                      reinterpret_cast<const void**>(&data)) != PF_Err_NONE)
        throw PF_Err_SUITE_NOT_FOUND;
    PF_PixelFloat* f = nullptr;
    PF_Pixel16* s = nullptr;
    PF_Pixel8* b = nullptr;
    void* pixels = nullptr;
    // Float, then 16-bit, then 8-bit: the first non-null pointer is returned, and null if the host
    // gives none of them.
    data->GetPixelsFloat(world, nullptr, &f);
    if (f)
        pixels = f;
    else if (data->GetPixels16(world, nullptr, &s), s)
        pixels = s;
    else if (data->GetPixels8(world, nullptr, &b), b)
        pixels = b;
    // Released before returning; the pixel pointer is still handed back and used after this.
    in->basic_suite->ReleaseSuite(kPFPixelDataSuite, kPFPixelDataSuiteVersion1);
    return pixels;
}

// Reads one channel as a double; memcpy avoids unaligned 16- and 32-bit loads.
double Channel(const unsigned char* p, int bits)
{
    if (bits == 8)
        return *p;
    if (bits == 16)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Integer depths are capped at full scale and rounded by adding 0.5 and truncating, so 127.5 gives
// 128 at 8 bits and 40000 gives 32768 at 16 bits; floats are stored as they are.
void SetChannel(unsigned char* p, int bits, double v)
{
    const double full = bits == 8 ? 255 : 32768;
    if (bits != 32 && v > full)
        v = full;
    if (bits == 8)
    {
        *p = static_cast<unsigned char>(v + 0.5);
    }
    else if (bits == 16)
    {
        uint16_t s = static_cast<uint16_t>(v + 0.5);
        std::memcpy(p, &s, 2);
    }
    else
    {
        float f = static_cast<float>(v);
        std::memcpy(p, &f, 4);
    }
}

// The effect proper: input times gain into the output, the layer's origin at (x, y) of the output.
PF_Err Apply(PF_InData* in, PF_OutData* out, PF_EffectWorld* input, PF_EffectWorld* output, A_long x, A_long y)
{
    // Input and output must report the same known depth, or the frame is refused after the note.
    const int bits = Depth(in, out, input);
    const int outBits = Depth(in, out, output);
    Note("bits=" + std::to_string(bits) + ",out=" + std::to_string(output->width) + "x" +
         std::to_string(output->height) + ",stride=" + std::to_string(output->rowbytes));
    if (bits == 0 || bits != outBits)
        return PF_Err_BAD_CALLBACK_PARAM;
    const double gain = Checkout(in, kGain).u.float_slider.value;
    const PF_ParamDef matte = Checkout(in, kMatte);
    Note("gain=" + std::to_string(static_cast<int>(gain * 100)) + ",matte=" +
         (matte.u.layer.data ? std::to_string(matte.u.layer.width) + "x" + std::to_string(matte.u.layer.height)
                             : std::string("none")));
    // The whole output is cleared first, so pixels outside the shifted layer stay transparent.
    PF_Pixel clear{0, 0, 0, 0};
    if (PF_Err err = in->utils->fill(in->effect_ref, &clear, nullptr, output))
        return err;
    auto* src = static_cast<unsigned char*>(Pixels(in, input));
    auto* dst = static_cast<unsigned char*>(Pixels(in, output));
    if (!src || !dst)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The alpha channel comes first in After Effects worlds and last in Premiere Pro's blue-first
    // worlds, and only that channel skips the gain.
    const int alpha = IsPremiere(in) ? 3 : 0;
    const int step = bits / 8;
    // Both loops stop at the output's edge, so a layer shifted by (x, y) is clipped rather than
    // written past the end of a row.
    for (A_long row = 0; row < input->height && row + y < output->height; ++row)
        for (A_long col = 0; col < input->width && col + x < output->width; ++col)
        {
            // Rows advance by rowbytes, so padding is skipped; at 16 bits a pixel is 8 bytes, and
            // column 3 starts at byte 24 of its row.
            const unsigned char* s = src + row * input->rowbytes + col * 4 * step;
            unsigned char* d = dst + (row + y) * output->rowbytes + (col + x) * 4 * step;
            for (int c = 0; c < 4; ++c)
                SetChannel(d + c * step, bits, Channel(s + c * step, bits) * (c == alpha ? 1.0 : gain));
        }
    return PF_Err_NONE;
}

A_long Border(PF_InData* in)
{
    // Popup values count from 1, so 2 is the choice "Two".
    return Checkout(in, kMode).u.popup.value == 2 ? kBorder : 0;
}

// The composition's size as the host's suites report it.
void NoteComposition(PF_InData* in)
{
    // The two suites are acquired separately and each is released only if its own acquisition
    // succeeded, so a failure of one leaves nothing held.
    if (IsPremiere(in))
    {
        const PF_UtilitySuite3* utility = nullptr;
        const PrSequenceInfoSuite2* info = nullptr;
        PF_Err e1 = in->basic_suite->AcquireSuite(kPFUtilitySuite, kPFUtilitySuiteVersion3,
                                                  reinterpret_cast<const void**>(&utility));
        PF_Err e2 = in->basic_suite->AcquireSuite(kPrSequenceInfoSuite, kPrSequenceInfoSuiteVersion2,
                                                  reinterpret_cast<const void**>(&info));
        if (e1 == PF_Err_NONE && e2 == PF_Err_NONE)
        {
            PrTimelineID timeline = 0;
            utility->GetContainingTimelineID(in->effect_ref, &timeline);
            PrRect frame{};
            A_u_long num = 0, den = 0;
            info->GetFrameRect(timeline, &frame);
            info->GetPixelAspectRatio(timeline, &num, &den);
            Note("comp=" + std::to_string(frame.right - frame.left) + "x" + std::to_string(frame.bottom - frame.top) +
                 "@" + std::to_string(num) + "/" + std::to_string(den));
        }
        if (e1 == PF_Err_NONE)
            in->basic_suite->ReleaseSuite(kPFUtilitySuite, kPFUtilitySuiteVersion3);
        if (e2 == PF_Err_NONE)
            in->basic_suite->ReleaseSuite(kPrSequenceInfoSuite, kPrSequenceInfoSuiteVersion2);
        return;
    }
    // Each call runs only if the one before it succeeded; after a failure the width, height and
    // ratio keep their defaults and the note gets an ",err=" suffix.
    AEGP_SuiteHandler suites(in->basic_suite);
    AEGP_LayerH layer = nullptr;
    AEGP_CompH comp = nullptr;
    AEGP_ItemH item = nullptr;
    A_long width = 0, height = 0;
    A_Ratio aspect{0, 1};
    PF_Err err = suites.PFInterfaceSuite1()->GetEffectLayer(in->effect_ref, &layer);
    if (!err)
        err = suites.LayerSuite11()->GetLayerParentComp(layer, &comp);
    if (!err)
        err = suites.CompSuite9()->GetItemFromComp(comp, &item);
    if (!err)
        err = suites.ItemSuite10()->GetItemDimensions(item, &width, &height);
    if (!err)
        err = suites.ItemSuite10()->GetItemPixelAspectRatio(item, &aspect);
    Note("comp=" + std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(aspect.num) + "/" +
         std::to_string(aspect.den) + (err ? ",err=" + std::to_string(err) : std::string()));
}

// Notes the sizes it was given, then, in Mode Two, grows the output by the border on every side: a
// 100x50 layer becomes 108x58 with its origin at (4, 4).
PF_Err FrameSetup(PF_InData* in, PF_OutData* out, PF_ParamDef* params[])
{
    NoteComposition(in);
    Note("in=" + std::to_string(in->width) + "x" + std::to_string(in->height) +
         ",layer=" + std::to_string(params[0]->u.layer.width) + "x" + std::to_string(params[0]->u.layer.height) +
         ",given=" + std::to_string(out->width) + "x" + std::to_string(out->height));
    const A_long border = Border(in);
    if (border)
    {
        out->width = params[0]->u.layer.width + 2 * border;
        out->height = params[0]->u.layer.height + 2 * border;
        out->origin = PF_Point{border, border};
    }
    return PF_Err_NONE;
}

PF_Err Render(PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output)
{
    // The same border as FrameSetup, so the layer is drawn at the origin it set there.
    const A_long border = Border(in);
    return Apply(in, out, &params[0]->u.layer, output, border, border);
}

// The first checkout, with an empty rectangle, only learns the layer's full extent; the second
// asks for exactly that extent under the id SmartRender will use.
PF_Err SmartPreRender(PF_InData* in, PF_PreRenderExtra* extra)
{
    NoteComposition(in);
    PF_RenderRequest request = extra->input->output_request;
    request.rect = PF_LRect{0, 0, 0, 0};
    PF_CheckoutResult first{};
    PF_Err err = extra->cb->checkout_layer(in->effect_ref, 0, kExtentId, &request, in->current_time, in->time_step,
                                           in->time_scale, &first);
    if (err != PF_Err_NONE)
        return err;
    request.rect = first.max_result_rect;
    PF_CheckoutResult second{};
    err = extra->cb->checkout_layer(in->effect_ref, 0, kPixelsId, &request, in->current_time, in->time_step,
                                    in->time_scale, &second);
    // The result grows by the border on each side: a maximum rectangle of {0, 0, 100, 50} with
    // border 4 gives {-4, -4, 104, 54}.
    const A_long border = Border(in);
    PF_LRect rect = first.max_result_rect;
    rect.left -= border;
    rect.top -= border;
    rect.right += border;
    rect.bottom += border;
    extra->output->result_rect = extra->output->max_result_rect = rect;
    extra->output->flags = PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;
    // The output rectangles are set even when the second checkout failed, and its error is what
    // gets returned.
    return err;
}

PF_Err SmartRender(PF_InData* in, PF_OutData* out, PF_SmartRenderExtra* extra)
{
    PF_EffectWorld* input = nullptr;
    PF_EffectWorld* output = nullptr;
    // Uses the id that SmartPreRender checked out with pixels; the pixels are checked back in
    // after Apply, whatever Apply returned.
    PF_Err err = extra->cb->checkout_layer_pixels(in->effect_ref, kPixelsId, &input);
    if (err != PF_Err_NONE)
        return err;
    if ((err = extra->cb->checkout_output(in->effect_ref, &output)) != PF_Err_NONE)
        return err;
    const A_long border = Border(in);
    err = Apply(in, out, input, output, border, border);
    extra->cb->checkin_layer_pixels(in->effect_ref, kPixelsId);
    return err;
}

// Choosing Mode Two doubles the gain; the host is told the value changed.
PF_Err UserChangedParam(PF_InData* in, PF_ParamDef* params[], const PF_UserChangedParamExtra* extra)
{
    // A null extra is noted as -1 and changes nothing.
    Note("changed=" + std::to_string(extra ? extra->param_index : -1));
    if (extra && extra->param_index == kMode && params[kMode]->u.popup.value == 2)
    {
        // The new value is written into the host's own array, and the change flag tells the host
        // to take it up.
        params[kGain]->u.float_slider.value *= 2;
        params[kGain]->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    }
    return PF_Err_NONE;
}

// Gain is shown disabled, and under another name, while Mode is Two.
PF_Err UpdateParamsUI(PF_InData* in, PF_ParamDef* params[])
{
    // A null params array is noted as "none" and answered with success.
    Note(std::string("ui-param1=") + (params && params[1] ? params[1]->name : "none"));
    if (!params)
        return PF_Err_NONE;
    const PF_ParamUtilsSuite* utils = nullptr;
    // A missing suite is not an error here: the UI is simply left as it is.
    if (in->basic_suite->AcquireSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3,
                                      reinterpret_cast<const void**>(&utils)) != PF_Err_NONE)
        return PF_Err_NONE;
    // A copy is changed and handed to UpdateParamUI, leaving the host's array untouched.
    PF_ParamDef gain = *params[kGain];
    const bool two = params[kMode]->u.popup.value == 2;
    gain.ui_flags = two ? (gain.ui_flags | PF_PUI_DISABLED) : (gain.ui_flags & ~PF_PUI_DISABLED);
    std::strcpy(gain.name, two ? "Gain (fixed)" : "Gain");
    PF_Err err = utils->UpdateParamUI(in->effect_ref, kGain, &gain);
    in->basic_suite->ReleaseSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
    return err;
}

// The instance's data: a handle of 16 bytes, the first four holding a serial number.
PF_Err NewSequenceData(PF_InData* in, PF_OutData* out, unsigned serial)
{
    // The serial sits in the first sizeof(unsigned) bytes of the zeroed block, where
    // SEQUENCE_RESETUP reads it back.
    AEGP_SuiteHandler suites(in->basic_suite);
    PF_Handle handle = suites.HandleSuite2()->NewHandle(16);
    if (!handle)
        return PF_Err_OUT_OF_MEMORY;
    void* block = suites.HandleSuite2()->LockHandle(handle);
    std::memset(block, 0, 16);
    std::memcpy(block, &serial, sizeof(serial));
    suites.HandleSuite2()->UnlockHandle(handle);
    out->sequence_data = handle;
    return PF_Err_NONE;
}

// The field is nulled after disposal, so a later setdown, or the setup that calls this first, does
// not dispose the same handle twice.
PF_Err SequenceSetdown(PF_InData* in)
{
    if (!in->sequence_data)
        return PF_Err_NONE;
    AEGP_SuiteHandler suites(in->basic_suite);
    suites.HandleSuite2()->DisposeHandle(in->sequence_data);
    in->sequence_data = nullptr;
    return PF_Err_NONE;
}

PF_Err Dispatch(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output, void* extra)
{
    switch (cmd)
    {
    // The text goes into return_msg through the host's own sprintf.
    case PF_Cmd_ABOUT: in->utils->ansi.sprintf(out->return_msg, "%s v%d\n", "Fake", 3); return PF_Err_NONE;
    case PF_Cmd_GLOBAL_SETUP: return GlobalSetup(in, out);
    case PF_Cmd_PARAMS_SETUP: return ParamsSetup(in, out);
    // Any earlier sequence data is disposed first, then fresh data gets serial 1; flattening gives
    // 2 and re-setup gives 3.
    case PF_Cmd_SEQUENCE_SETUP: SequenceSetdown(in); return NewSequenceData(in, out, 1);
    case PF_Cmd_SEQUENCE_FLATTEN: return NewSequenceData(in, out, 2);
    case PF_Cmd_SEQUENCE_RESETUP:
    {
        unsigned given = 0;
        // Reads the serial from the first bytes the handle points at, so a note of 2 shows the
        // data came from a flatten.
        if (in->sequence_data)
            std::memcpy(&given, *in->sequence_data, sizeof(given));
        Note("resetup-from=" + std::to_string(given));
        return NewSequenceData(in, out, 3);
    }
    case PF_Cmd_SEQUENCE_SETDOWN: return SequenceSetdown(in);
    case PF_Cmd_UPDATE_PARAMS_UI: return UpdateParamsUI(in, params);
    case PF_Cmd_USER_CHANGED_PARAM:
        return UserChangedParam(in, params, static_cast<const PF_UserChangedParamExtra*>(extra));
    case PF_Cmd_FRAME_SETUP: return FrameSetup(in, out, params);
    case PF_Cmd_RENDER: return Render(in, out, params, output);
    case PF_Cmd_SMART_PRE_RENDER: return SmartPreRender(in, static_cast<PF_PreRenderExtra*>(extra));
    case PF_Cmd_SMART_RENDER: return SmartRender(in, out, static_cast<PF_SmartRenderExtra*>(extra));
    case PF_Cmd_DO_DIALOG:
    {
        // Through the suite handler a missing suite throws.
        AEGP_SuiteHandler suites(in->basic_suite);
        // Only the acquisition matters: without the suite the handler throws, and EntryPointFunc
        // turns that into the return value.
        suites.HandleSuite2();
        return PF_Err_NONE;
    }
    case 16:
    {
        // Through the acquisition helper it is reported to the user instead.
        const PF_EffectUISuite1* ui = nullptr;
        PF_Err err = AEFX_AcquireSuite(in, out, kPFEffectUISuite, kPFEffectUISuiteVersion1, nullptr, &ui);
        if (err == PF_Err_NONE)
            AEFX_ReleaseSuite(in, out, kPFEffectUISuite, kPFEffectUISuiteVersion1, nullptr);
        return err;
    }
    default: return PF_Err_NONE;
    }
}

} // namespace

// The pointer is valid only until the next Note or FakeModuleReset changes the record.
extern "C" PF_MODULE_EXPORT const char* FakeModuleRecord()
{
    return s_Record.c_str();
}

extern "C" PF_MODULE_EXPORT void FakeModuleReset()
{
    s_Record.clear();
}

PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                      void* extra)
{
    // The command is noted before dispatch, so it is recorded even when handling it throws.
    Note("cmd" + std::to_string(cmd));
    try
    {
        return Dispatch(cmd, in_data, out_data, params, output, extra);
    }
    catch (PF_Err err)
    {
        // A thrown error code, as from Pixels, becomes the command's result; any other exception
        // gives PF_Err_UNKNOWN_EXCEPTION.
        return err;
    }
    catch (...)
    {
        return PF_Err_UNKNOWN_EXCEPTION;
    }
}
