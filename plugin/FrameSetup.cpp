// FRAME_SETUP and SMART_PRE_RENDER: output size and origin, or result rectangles and check-outs.

#include "plugin/FrameData.h"
#include "plugin/FrameLock.h"
#include "plugin/IPlugin.h"
#include "plugin/Quorvix.h"
#include "plugin/SequenceData.h"

#include "engine/Context.h"
#include "engine/EffectErrors.h"

#include <cstdio>

namespace
{

// After Effects with the effect API 13.0 or 13.1 sets frames up without the frame lock.
bool TakesFrameLock(PF_InData const* in_data)
{
    if (IsPremiere(in_data))
        return true;
    return !(in_data->version.major == 13 && in_data->version.minor < 2);
}

// Brings the instance up to date: composition size into its handle and the plug-in, then the
// parameter values the script's preRender may read. False without sequence data.
bool UpdateInstance(PF_InData* in_data, PF_OutData* out_data)
{
    SequenceData* data = SequenceData::Of(in_data->sequence_data);
    if (!data)
        return false;
    unsigned width = data->m_CompWidth;
    unsigned height = data->m_CompHeight;
    float pixelAspect = data->m_CompPixelAspect;
    if (IsPremiere(in_data))
        GetCompDimensionsPr(in_data, width, height, pixelAspect);
    else
        GetCompDimensions(in_data, width, height, pixelAspect);
    data->m_CompWidth = width;
    data->m_CompHeight = height;
    data->m_CompPixelAspect = pixelAspect;

    IPlugin& plugin = GetPlugin(0);
    plugin.setSequenceData(data->m_State);
    plugin.setCompositionSize(data->m_CompWidth, data->m_CompHeight, data->m_CompPixelAspect);
    UpdateParametersValues(in_data, out_data, nullptr, false);
    return true;
}

// Whether the host can hold an output of this size, the graphics driver render it and the script's
// memory budget hold its render target: a world's rows, of four 32-bit floats per pixel at the
// deepest, have a signed 32-bit length in bytes, the target is a texture of the driver's, and it
// holds floats as well at the deepest. QX_setOutputExtent refuses the sizes it is given itself; a
// side the script leaves at 0 (the layer's), the downsampling and the pixel aspect scaling make the
// whole size known only here. A size that does not fit is told as an error of the effect, and the
// frame keeps the layer's size.
bool OutputFits(uint32_t width, uint32_t height)
{
    constexpr uint32_t MaxSide = Sequence::MaxOutputSide;
    // Without a resource context (no script engine has been set up) there is no budget either.
    Context const& context = Context::Current();
    ResourceBudget const& budget = context.m_ResourceBudget;
    bool const fitsHost = width <= MaxSide && height <= MaxSide;
    bool const fitsDriver = Texture::Fits(width, height);
    bool const fitsBudget = !context.m_Initialised || budget.fits(Texture::StorageBytes(width, height, 32));
    if (fitsHost && fitsDriver && fitsBudget)
        return true;
    char why[160];
    if (!fitsHost)
        std::snprintf(why, sizeof why, "more than the host can hold (each side at most %lu pixels)",
                      static_cast<unsigned long>(MaxSide));
    else if (!fitsDriver)
        std::snprintf(why, sizeof why, "more than the graphics driver can render (each side at most %lu pixels)",
                      static_cast<unsigned long>(Texture::LargestSide()));
    else
        std::snprintf(why, sizeof why,
                      "more than the script's resource memory budget of %s MB (QX_SCRIPT_MEMORY) "
                      "has room for",
                      ResourceBudget::InMegabytes(budget.limit()).m_Text);
    char line[320];
    std::snprintf(line, sizeof line,
                  "fx.js: error in preRender(): QX_setOutputExtent: an output of %lu x %lu pixels is %s; the frame "
                  "keeps the layer's size",
                  static_cast<unsigned long>(width), static_cast<unsigned long>(height), why);
    EffectErrors::Note();
    EffectErrors::Tell(line);
    return false;
}

// Half of a size, as the centring of an extent takes it.
int32_t Half(uint32_t size)
{
    return int32_t(size >> 1);
}

PF_Err FrameSetupPremiere(PF_InData* in_data, PF_OutData* out_data)
{
    IPlugin& plugin = GetPlugin(0);
    uint32_t const iw = uint32_t(in_data->width);
    uint32_t const ih = uint32_t(in_data->height);
    unsigned ow = 0;
    unsigned oh = 0;
    plugin.preRender(iw, ih, ow, oh);

    uint32_t width = ScaleSize(A_long(ow), in_data->downsample_x);
    uint32_t height = ScaleSize(A_long(oh), in_data->downsample_y);
    uint32_t const ih2 = ScaleSize(A_long(ih), in_data->downsample_y);
    if (ow != iw || oh != ih)
    {
        uint32_t const iw2 =
            ScaleSize(A_long(ScaleSize(A_long(iw), in_data->downsample_x)), in_data->pixel_aspect_ratio);
        width = ScaleSize(A_long(width), in_data->pixel_aspect_ratio);
        if (!OutputFits(width, height))
        {
            width = ScaleSize(A_long(iw), in_data->downsample_x);
            height = ih2;
        }
        // The output world grows to hold the extent, centred on the layer; it never shrinks.
        if (uint32_t(out_data->width) < width || uint32_t(out_data->height) < height)
        {
            out_data->width = A_long(width);
            out_data->height = A_long(height);
            out_data->origin.x = Half(width) - Half(iw2);
            out_data->origin.y = Half(height) - Half(ih2);
        }
    }

    AEGP_SuiteHandler suites(in_data->basic_suite);
    PF_Handle handle = suites.HandleSuite2()->NewHandle(sizeof(FrameData));
    if (!handle || !*handle)
    {
        if (handle)
            suites.HandleSuite2()->DisposeHandle(handle);
        return PF_Err_OUT_OF_MEMORY;
    }
    out_data->frame_data = handle;
    FrameData* frame = FrameData::Of(handle);
    frame->m_Width = width;
    frame->m_Height = height;
    return PF_Err_NONE;
}

// The ratio that undoes a downsampling; none for a ratio that cannot be undone.
PF_RationalScale Inverse(PF_RationalScale ratio)
{
    if (ratio.num <= 0 || ratio.den == 0)
        return PF_RationalScale{1, 1};
    return PF_RationalScale{A_long(ratio.den), A_u_long(ratio.num)};
}

PF_Err FrameSetupAfterEffects(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[])
{
    // The input layer's world; without a parameter list the layer size the host reports.
    uint32_t iw = uint32_t(in_data->width);
    uint32_t ih = uint32_t(in_data->height);
    if (params && params[0])
    {
        iw = uint32_t(params[0]->u.layer.width);
        ih = uint32_t(params[0]->u.layer.height);
    }
    // The layer world is already downsampled, while the extent is scaled by the downsample factors
    // below: the script is asked at full resolution, as in Premiere Pro, so that a kept size stays
    // the layer's at any resolution.
    uint32_t const fullWidth = ScaleSize(A_long(iw), Inverse(in_data->downsample_x));
    uint32_t const fullHeight = ScaleSize(A_long(ih), Inverse(in_data->downsample_y));
    unsigned ow = 0;
    unsigned oh = 0;
    GetPlugin(0).preRender(fullWidth, fullHeight, ow, oh);

    uint32_t width = ScaleSize(A_long(ow), in_data->downsample_x);
    uint32_t height = ScaleSize(A_long(oh), in_data->downsample_y);
    if (ow != fullWidth || oh != fullHeight)
    {
        width = ScaleSize(A_long(width), in_data->pixel_aspect_ratio);
        if (!OutputFits(width, height))
        {
            width = iw;
            height = ih;
        }
    }
    if (height != ih || width != iw)
    {
        out_data->width = A_long(width);
        out_data->height = A_long(height);
        out_data->origin.x = Half(width) - Half(iw);
        out_data->origin.y = Half(height) - Half(ih);
    }
    out_data->frame_data = nullptr;
    return PF_Err_NONE;
}

// maxRect lies inside the request in the sense the host's extra-pixels flag needs: right and
// bottom strictly inside.
bool InsideRequest(PF_LRect const& maxRect, PF_LRect const& request)
{
    return maxRect.left >= request.left && maxRect.right < request.right && maxRect.top >= request.top &&
           maxRect.bottom < request.bottom;
}

} // namespace

PF_Err FrameSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef*)
{
    FrameLock lock(GetPlugin(0), TakesFrameLock(in_data));
    if (!UpdateInstance(in_data, out_data))
        return PF_Err_NONE;
    return IsPremiere(in_data) ? FrameSetupPremiere(in_data, out_data)
                               : FrameSetupAfterEffects(in_data, out_data, params);
}

PF_Err SmartPreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra)
{
    if (!extra || !extra->input || !extra->output || !extra->cb)
        return PF_Err_NONE;
    PF_RenderRequest const& hostRequest = extra->input->output_request;
    PF_RenderRequest request = hostRequest;
    request.rect = PF_LRect{0, 0, 0, 0};
    request.channel_mask = PF_ChannelMask_ARGB;
    request.preserve_rgb_of_zero_alpha = 1;

    // The first check-out asks for nothing: it only tells the layer's extent.
    PF_CheckoutResult extent{};
    PF_Err const first =
        extra->cb->checkout_layer(in_data->effect_ref, 0, kExtentCheckoutId, &request, in_data->current_time,
                                  in_data->time_step, in_data->time_scale, &extent);

    FrameLock lock(GetPlugin(0), TakesFrameLock(in_data));
    if (!UpdateInstance(in_data, out_data))
        return first;

    PF_LRect const& layer = extent.max_result_rect;
    uint32_t const w = uint32_t(layer.right - layer.left);
    uint32_t const h = uint32_t(layer.bottom - layer.top);
    unsigned ow = 0;
    unsigned oh = 0;
    GetPlugin(0).preRender(w, h, ow, oh);
    if ((ow != w || oh != h) && !OutputFits(ow, oh))
    {
        ow = w;
        oh = h;
    }

    PF_PreRenderOutput& output = *extra->output;
    if (ow == w && oh == h)
    {
        UnionLRect(&layer, &output.result_rect);
        UnionLRect(&layer, &output.max_result_rect);
        if (!InsideRequest(layer, hostRequest.rect))
            output.flags = PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;
    }
    else
    {
        // The script's extent, centred on the layer's (worked out wide, then stored as the host's
        // 32-bit coordinates).
        int64_t const left = int64_t(Half(w)) - Half(ow) + layer.left;
        int64_t const top = int64_t(Half(h)) - Half(oh) + layer.top;
        PF_LRect rect;
        rect.left = A_long(left);
        rect.right = A_long(left + int64_t(ow));
        rect.top = A_long(top);
        rect.bottom = A_long(top + int64_t(oh));
        output.result_rect = rect;
        UnionLRect(&rect, &output.max_result_rect);
        output.flags = PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;
    }

    if (first != PF_Err_NONE)
        return first;
    request.rect = layer;
    PF_CheckoutResult pixels{};
    return extra->cb->checkout_layer(in_data->effect_ref, 0, kInputCheckoutId, &request, in_data->current_time,
                                     in_data->time_step, in_data->time_scale, &pixels);
}

void GetCompDimensions(PF_InData* in_data, unsigned& width, unsigned& height, float& pixelAspect)
{
    AEGP_SuiteHandler suites(in_data->basic_suite);
    A_long w = 0;
    A_long h = 0;
    pixelAspect = 0.0f;
    AEGP_LayerH layer = nullptr;
    AEGP_CompH comp = nullptr;
    AEGP_ItemH item = nullptr;
    if (suites.PFInterfaceSuite1()->GetEffectLayer(in_data->effect_ref, &layer) == PF_Err_NONE &&
        suites.LayerSuite11()->GetLayerParentComp(layer, &comp) == PF_Err_NONE &&
        suites.CompSuite9()->GetItemFromComp(comp, &item) == PF_Err_NONE &&
        suites.ItemSuite10()->GetItemDimensions(item, &w, &h) == PF_Err_NONE)
    {
        A_Ratio ratio{0, 1};
        suites.ItemSuite10()->GetItemPixelAspectRatio(item, &ratio);
        pixelAspect = float(ratio.num) / float(ratio.den);
    }
    width = unsigned(w);
    height = unsigned(h);
}

void GetCompDimensionsPr(PF_InData* in_data, unsigned& width, unsigned& height, float& pixelAspect)
{
    PF_BasicSuite const* basic = in_data->basic_suite;
    if (!basic)
        return;
    void const* info = nullptr;
    void const* utility = nullptr;
    bool const hasInfo = basic->AcquireSuite(kPrSequenceInfoSuite, kPrSequenceInfoSuiteVersion2, &info) == PF_Err_NONE;
    bool const hasUtility = basic->AcquireSuite(kPFUtilitySuite, kPFUtilitySuiteVersion3, &utility) == PF_Err_NONE;
    if (hasInfo && hasUtility && info && utility)
    {
        auto const* sequence = static_cast<PrSequenceInfoSuite2 const*>(info);
        PrTimelineID timeline = 0;
        static_cast<PF_UtilitySuite3 const*>(utility)->GetContainingTimelineID(in_data->effect_ref, &timeline);
        A_u_long num = 0;
        A_u_long den = 1;
        sequence->GetPixelAspectRatio(timeline, &num, &den);
        pixelAspect = float(num) / float(den);
        PrRect frame{};
        sequence->GetFrameRect(timeline, &frame);
        width = unsigned(A_long(frame.right) - A_long(frame.left));
        height = unsigned(A_long(frame.bottom) - A_long(frame.top));
    }
    if (hasUtility)
        basic->ReleaseSuite(kPFUtilitySuite, kPFUtilitySuiteVersion3);
    if (hasInfo)
        basic->ReleaseSuite(kPrSequenceInfoSuite, kPrSequenceInfoSuiteVersion2);
}
