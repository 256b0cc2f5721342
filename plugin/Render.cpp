// RENDER and SMART_RENDER: one host frame becomes one GPU render.

#include "plugin/ChannelOrder.h"
#include "plugin/FrameData.h"
#include "plugin/FrameLock.h"
#include "plugin/IPlugin.h"
#include "plugin/Quorvix.h"
#include "plugin/SequenceData.h"

#include "engine/EffectErrors.h"
#include "engine/Texture.h"
#include "engine/Unorm16.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

PF_Err CopyInput(PF_InData* in_data, PF_LayerDef* input, PF_LayerDef* output)
{
    return in_data->utils->copy(in_data->effect_ref, input, output, nullptr, nullptr);
}

// Where the read-back lands in the output world: a window of the output's rows and the matching
// window of the read-back, both clipped to what the two hold.
struct Placement
{
    unsigned char* m_Output = nullptr;
    int64_t m_OutputStride = 0;
    unsigned m_Bpc = 0;
    uint32_t m_Columns = 0;
    uint32_t m_Rows = 0;
    // First output column and row, and first read-back column and row.
    uint32_t m_ToX = 0;
    uint32_t m_ToY = 0;
    uint32_t m_FromX = 0;
    uint32_t m_FromY = 0;
    // Premiere Pro: the channels go back from the engine's order into the host's.
    bool m_Reverse = false;
};

uint32_t PackedBytes(uint32_t pixels, unsigned bpc)
{
    return uint32_t(pixels * bpc) / 2u;
}

// The read-back centred in the output world. A read-back larger than the output is cropped
// around its centre instead of being written past the output's edges.
void Centre(uint32_t size, uint32_t space, uint32_t& to, uint32_t& from, uint32_t& count)
{
    if (size <= space)
    {
        to = (space - size) / 2u;
        from = 0;
        count = size;
        return;
    }
    to = 0;
    from = (size - space) / 2u;
    count = space;
}

void CopyReadBack(void const* buffer, uint32_t renderWidth, Placement const& place)
{
    uint32_t const sourceStride = PackedBytes(renderWidth, place.m_Bpc);
    uint32_t const bytes = PackedBytes(place.m_Columns, place.m_Bpc);
    auto const* source = static_cast<unsigned char const*>(buffer);
    for (uint32_t r = 0; r < place.m_Rows; ++r)
    {
        unsigned char const* from =
            source + size_t(place.m_FromY + r) * sourceStride + PackedBytes(place.m_FromX, place.m_Bpc);
        unsigned char* to =
            place.m_Output + (int64_t(place.m_ToY) + r) * place.m_OutputStride + PackedBytes(place.m_ToX, place.m_Bpc);
        if (place.m_Reverse)
        {
            CopyChannelsReversed(from, to, place.m_Columns, place.m_Bpc);
        }
        else
        {
            std::memcpy(to, from, bytes);
        }
    }
}

// 16 bits: the window read as floats a band of rows at a time, each narrowed into the output
// while it is still in the cache. False when the frame cannot be read.
bool ReadBack16(IPlugin& plugin, Placement const& place)
{
    size_t const rowValues = size_t(place.m_Columns) * 4u;
    uint32_t const band = Texture::BandRows(rowValues * sizeof(float));
    for (uint32_t first = 0; first < place.m_Rows; first += band)
    {
        uint32_t const rows = std::min(band, place.m_Rows - first);
        float const* floats = plugin.grabResultRows(place.m_FromX, place.m_FromY + first, place.m_Columns, rows);
        if (!floats)
            return false;
        for (uint32_t r = 0; r < rows; ++r)
        {
            unsigned char* to = place.m_Output + (int64_t(place.m_ToY) + first + r) * place.m_OutputStride +
                                PackedBytes(place.m_ToX, 16);
            Unorm16::FromFloats(floats + r * rowValues, to, rowValues, true);
            // Reversed where it lies, while the narrowed row is still in the cache.
            if (place.m_Reverse)
                CopyChannelsReversed(to, to, place.m_Columns, 16);
        }
    }
    return true;
}

// A frame whose render target the driver could not make, or whose pixels it could not read back,
// is an error of the effect: one line, and an output left transparent rather than the input, which
// would pass for a rendered frame.
PF_Err FrameNotRendered(PF_InData* in_data, PF_LayerDef* output, uint32_t width, uint32_t height, unsigned depth,
                        PF_Err pending)
{
    char line[320];
    if (!Texture::Fits(width, height))
        std::snprintf(line, sizeof line,
                      "fx.js: error in draw(): the frame of %lu x %lu pixels is more than the graphics driver can "
                      "render (each side at most %lu pixels); the frame is left transparent",
                      static_cast<unsigned long>(width), static_cast<unsigned long>(height),
                      static_cast<unsigned long>(Texture::LargestSide()));
    else
        std::snprintf(line, sizeof line,
                      "fx.js: error in draw(): the graphics driver could not make or read back the frame's render "
                      "target of %lu x %lu pixels at %u bits per channel; the frame is left transparent",
                      static_cast<unsigned long>(width), static_cast<unsigned long>(height), depth);
    EffectErrors::Note();
    EffectErrors::Tell(line);
    PF_Pixel const clear{0, 0, 0, 0};
    PF_Err const filled = in_data->utils->fill(in_data->effect_ref, &clear, nullptr, output);
    return pending != PF_Err_NONE ? pending : filled;
}

} // namespace

void PassFrameState(PF_InData* in_data, PF_LayerDef* output)
{
    SequenceData const* data = SequenceData::Of(in_data->sequence_data);
    if (!data)
        return;
    IPlugin& plugin = GetPlugin(0);
    plugin.setSequenceData(data->m_State);
    plugin.setCompositionSize(data->m_CompWidth, data->m_CompHeight, data->m_CompPixelAspect);
    plugin.setInputOrigin(output->origin_x, output->origin_y);
    plugin.setDownsampleRatio(float(in_data->downsample_x.den) / float(in_data->downsample_x.num),
                              float(in_data->downsample_y.den) / float(in_data->downsample_y.num));
}

PF_Err Render(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output, PF_LayerDef* input)
{
    AEGP_SuiteHandler suites(in_data->basic_suite);
    if (!input && params && params[0])
        input = &params[0]->u.layer;
    if (!input || !output)
        return PF_Err_NONE;

    unsigned const depth = unsigned(GetPixelDataBpp(input, in_data, out_data, nullptr));
    unsigned const outputDepth = unsigned(GetPixelDataBpp(output, in_data, out_data, nullptr));

    // Without an instance, and for pixels of a format the texture upload cannot take, the frame
    // is the input unchanged.
    SequenceData* data = SequenceData::Of(in_data->sequence_data);
    if (!data || !data->m_State || depth == 0)
        return CopyInput(in_data, input, output);

    IPlugin& plugin = GetPlugin(0);
    PassFrameState(in_data, output);

    uint32_t width = uint32_t(output->width);
    uint32_t height = uint32_t(output->height);
    PF_Err pending = PF_Err_NONE;
    if (IsPremiere(in_data))
    {
        // Frame set-up chose the render size; without its frame data the output world's is used.
        PF_Handle handle = out_data->frame_data ? out_data->frame_data : in_data->frame_data;
        if (FrameData const* frame = FrameData::Of(handle))
        {
            width = frame->m_Width;
            height = frame->m_Height;
        }
        if (width < uint32_t(output->width) || height < uint32_t(output->height))
        {
            PF_Pixel const clear{0, 0, 0, 0};
            pending = in_data->utils->fill(in_data->effect_ref, &clear, nullptr, output);
        }
    }
    if (data->m_Record)
    {
        data->m_RenderWidth = width;
        data->m_RenderHeight = height;
        data->m_InputBpc = depth;
    }

    if (!plugin.begin(true))
        return pending != PF_Err_NONE ? pending : CopyInput(in_data, input, output);

    UpdateParametersValues(in_data, out_data, params, true);

    FrameLock lock(plugin);
    if (!lock.taken())
        return PF_Err_INTERNAL_FAILURE;

    UploadInputSurface(in_data, input, depth, -1);
    UploadFeedbackAndCamera(in_data, out_data, params, output, input, depth);

    double const time = double(in_data->current_time) / double(in_data->time_scale);
    float const pixelAspect = float(double(output->pix_aspect_ratio.num) / double(output->pix_aspect_ratio.den));
    plugin.render(time, width, height, depth, pixelAspect);

    // Where the rows go, worked out before the read-back is mapped.
    Placement place;
    if (IsPremiere(in_data))
    {
        place.m_Output = static_cast<unsigned char*>(output->data);
        place.m_Bpc = outputDepth;
        place.m_Reverse = true;
        Centre(width, uint32_t(std::max<A_long>(output->width, 0)), place.m_ToX, place.m_FromX, place.m_Columns);
        Centre(height, uint32_t(std::max<A_long>(output->height, 0)), place.m_ToY, place.m_FromY, place.m_Rows);
    }
    else
    {
        void* pixels = nullptr;
        place.m_Bpc = unsigned(GetPixelData(in_data, &pixels, output));
        place.m_Output = static_cast<unsigned char*>(pixels);
        place.m_Columns = width;
        place.m_Rows = height;
    }
    place.m_OutputStride = output->rowbytes;
    // The read-back has the input's depth; an output of another depth (or none) cannot take it.
    bool const fits = place.m_Output && place.m_Bpc == depth;

    bool copied = false;
    if (fits && depth == 16 && place.m_Rows > 0 && place.m_Columns > 0)
        copied = ReadBack16(plugin, place);
    else if (void* buffer = plugin.grabResultBegin())
    {
        if (fits)
            CopyReadBack(buffer, width, place);
        plugin.grabResultEnd(buffer);
        copied = fits;
    }
    // An empty frame has nothing to read back.
    if (fits && !copied && width > 0 && height > 0)
        pending = FrameNotRendered(in_data, output, width, height, depth, pending);
    else if (!copied && pending == PF_Err_NONE)
        pending = CopyInput(in_data, input, output);

    plugin.end();
    lock.release();
    return pending;
}

PF_Err RenderFrame(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output)
{
    return Render(in_data, out_data, params, output, nullptr);
}

PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_SmartRenderExtra* extra)
{
    if (!extra || !extra->cb)
        return PF_Err_NONE;
    PF_EffectWorld* input = nullptr;
    if (PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, kInputCheckoutId, &input))
        return err;
    PF_EffectWorld* output = nullptr;
    if (PF_Err err = extra->cb->checkout_output(in_data->effect_ref, &output))
        return err;
    return Render(in_data, out_data, params, output, input);
}
