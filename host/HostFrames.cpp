// Frames: the worlds a host hands a module, the commands it renders them with, and the parameter
// traffic around them (check-outs, UI updates, changed values).

#include <algorithm>
#include <cstring>

#include "host/Host.h"
#include "host/FramePoints.h"

namespace host
{

namespace
{

// An output world as the host hands it to a module, before anything is rendered into it.
World UnrenderedWorld(A_long width, A_long height, const Frame& frame, int rowPadding)
{
    // Every pixel starts as World::kUnrenderedMarker, so after the command any pixel the module
    // never wrote still holds that marker.
    World world(width, height, frame.m_Bits, frame.m_Order, rowPadding);
    world.fill(World::kUnrenderedMarker);
    return world;
}

// Handed to the module in PF_PreRenderCallbacks. Host::FromRef yields null when effect_ref is not
// the reference of the host whose command is running on this thread, and the call then fails
// without touching result.
PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id, const PF_RenderRequest* request,
                     A_long what_time, A_long time_step, A_u_long time_scale, PF_CheckoutResult* result)
{
    Host* host = Host::FromRef(effect_ref);
    return host ? host->checkoutLayer(index, checkout_id, request, what_time, time_step, time_scale, result)
                : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels)
{
    Host* host = Host::FromRef(effect_ref);
    if (!host)
    {
        // Cleared so a module that ignores the error code does not read a stale world pointer.
        if (pixels)
            *pixels = nullptr;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return host->checkoutLayerPixels(checkout_id, pixels);
}

PF_Err CheckinLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id)
{
    Host* host = Host::FromRef(effect_ref);
    return host ? host->checkinLayerPixels(checkout_id) : PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output)
{
    Host* host = Host::FromRef(effect_ref);
    if (!host)
    {
        // Cleared for the same reason as the pixel check-out above: a failed call leaves the
        // caller a null world.
        if (output)
            *output = nullptr;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return host->checkoutOutput(output);
}

// Overlap of two rectangles; an empty or inverted overlap collapses to all zeros. Example:
// {0,0,100,50} and {80,40,200,200} give {80,40,100,50}, while {0,0,10,10} and {20,20,30,30} would
// give {20,20,10,10}, so {0,0,0,0} is returned.
PF_LRect Intersection(const PF_LRect& a, const PF_LRect& b)
{
    PF_LRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return PF_LRect{0, 0, 0, 0};
    return r;
}

// Names for describeParamChanges. Any command not listed, including the -1 recorded for a change
// made outside a command, prints as "COMMAND".
const char* CommandName(PF_Cmd cmd)
{
    switch (cmd)
    {
    case PF_Cmd_SEQUENCE_RESETUP: return "SEQUENCE_RESETUP";
    case PF_Cmd_FRAME_SETUP: return "FRAME_SETUP";
    case PF_Cmd_RENDER: return "RENDER";
    case PF_Cmd_USER_CHANGED_PARAM: return "USER_CHANGED_PARAM";
    case PF_Cmd_UPDATE_PARAMS_UI: return "UPDATE_PARAMS_UI";
    case PF_Cmd_EVENT: return "EVENT";
    case PF_Cmd_SMART_PRE_RENDER: return "SMART_PRE_RENDER";
    case PF_Cmd_SMART_RENDER: return "SMART_RENDER";
    default: return "COMMAND";
    }
}

} // namespace

// Makes a frame the one callbacks work on while its commands run; frames nest when the host
// renders a layer for a module that is itself rendering.
class Host::FrameScope
{
public:
    // Pushes the frame on entry and pops it on destruction, so scopes must end in reverse order;
    // currentFrame() is always the innermost frame.
    FrameScope(Host* host, Frame& frame) : m_Host(host)
    {
        host->m_Frames.push_back(&frame);
    }
    ~FrameScope()
    {
        m_Host->m_Frames.pop_back();
    }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    Host* m_Host;
};

// Premiere Pro is always Classic, even when m_Road asks for Smart. In After Effects an explicit
// setting wins; Auto follows the SUPPORTS_SMART_RENDER bit kept in m_OutFlags2.
Host::Road Host::road() const
{
    if (isPremiere())
        return Road::Classic;
    if (m_Render.m_Road != Road::Auto)
        return m_Render.m_Road;
    return (m_OutFlags2 & PF_OutFlag2_SUPPORTS_SMART_RENDER) ? Road::Smart : Road::Classic;
}

// Falls from the asked depth to the deepest the module supports. Example in After Effects with
// bits 32: a Smart module with FLOAT_COLOR_AWARE gets 32; a Classic one with DEEP_COLOR_AWARE gets
// 16; otherwise 8. In Premiere Pro support is read from the formats added with
// addSupportedPixelFormat instead of out flags.
int Host::renderBits(int bits) const
{
    if (!m_Render.m_HonourModuleDepths)
        return bits;
    auto declared = [&](PF_PixelFormat a, PF_PixelFormat b)
    {
        return std::find(m_PixelFormats.begin(), m_PixelFormats.end(), a) != m_PixelFormats.end() ||
               std::find(m_PixelFormats.begin(), m_PixelFormats.end(), b) != m_PixelFormats.end();
    };
    if (bits >= 32)
    {
        const bool floats = isPremiere() ? declared(PF_PixelFormat_BGRA_32f, PF_PixelFormat_BGRX_32f)
                                         : road() == Road::Smart && (m_OutFlags2 & PF_OutFlag2_FLOAT_COLOR_AWARE);
        if (floats)
            return 32;
    }
    if (bits >= 16)
    {
        const bool deep = isPremiere() ? declared(PF_PixelFormat_BGRA_16u, PF_PixelFormat_BGRX_16u)
                                       : (m_OutFlags & PF_OutFlag_DEEP_COLOR_AWARE) != 0;
        if (deep)
            return 16;
    }
    return 8;
}

Host::Composition Host::effectiveComposition() const
{
    Composition comp = m_Comp;
    // A zero or negative width or height replaces both sizes with the input layer's at the current
    // time, or 0 when there is no input.
    if (comp.m_Width <= 0 || comp.m_Height <= 0)
    {
        std::shared_ptr<const World> input = m_Params.layerAt(0, m_InData.current_time, m_InData.time_scale);
        comp.m_Width = input ? input->width() : 0;
        comp.m_Height = input ? input->height() : 0;
    }
    return comp;
}

void Host::prepareFrame(Frame& frame)
{
    // Runs once per frame: later steps of the same frame reuse its depth, order and input, so
    // changing render settings mid-frame has no effect on it.
    if (!frame.m_Input.empty())
        return;
    frame.m_Bits = renderBits(m_Render.m_Bits);
    frame.m_Order = isPremiere() ? PixelOrder::BGRA : PixelOrder::ARGB;
    std::shared_ptr<const World> source = m_Params.layerAt(0, m_InData.current_time, m_InData.time_scale);
    // layerWorld appends the converted world to m_CheckedOut; it is moved into m_Input and that
    // entry dropped, so the input is owned by the frame once, not also by the check-out list.
    if (World* input = layerWorld(frame, 0, m_InData.current_time, m_InData.time_scale))
    {
        frame.m_Input = std::move(*input);
        frame.m_CheckedOut.pop_back();
    }
    // The layer's own size, at full resolution; in Premiere Pro the layer starts at the source
    // origin inside the world.
    const PF_Point origin = isPremiere() ? m_Render.m_SourceOrigin : PF_Point{0, 0};
    // Turns the origin, given in downsampled pixels, back to full resolution and subtracts it from
    // the source size. Example: width 1920, origin.x 100, downsample 1/2: 100*2/1 = 200, so width
    // 1720. A zero numerator leaves the origin unscaled; the result never goes below 0.
    auto fullSize = [](A_long size, A_long at, PF_RationalScale ratio)
    {
        const long long scaled = ratio.num > 0 ? static_cast<long long>(at) * ratio.den / ratio.num : at;
        return static_cast<A_long>(std::max(0LL, size - scaled));
    };
    m_InData.width = source ? fullSize(source->width(), origin.x, m_InData.downsample_x) : 0;
    m_InData.height = source ? fullSize(source->height(), origin.y, m_InData.downsample_y) : 0;
    m_InData.pre_effect_source_origin_x = origin.x;
    m_InData.pre_effect_source_origin_y = origin.y;
}

// Each call appends its own copy of the cached conversion to the frame, and the pixel aspect is
// set on that copy, so the shared cache entry is never altered. An absent or empty source gives
// null.
World* Host::layerWorld(Frame& frame, PF_ParamIndex index, A_long time, A_u_long timeScale)
{
    std::shared_ptr<const World> source = m_Params.layerAt(index, time, timeScale);
    if (!source || source->empty())
        return nullptr;
    frame.m_CheckedOut.push_back(convertedLayer(source, frame.m_Bits, frame.m_Order));
    World& world = frame.m_CheckedOut.back();
    world.setPixelAspect(m_InData.pixel_aspect_ratio);
    return &world;
}

// Looks up a conversion by source pointer, both downsample ratios, depth, order and row padding;
// any difference is a miss. Misses are counted in m_Conversions, downsampled first and then
// converted, and stored.
const World& Host::convertedLayer(const std::shared_ptr<const World>& source, int bits, PixelOrder order)
{
    auto same = [](PF_RationalScale a, PF_RationalScale b) { return a.num == b.num && a.den == b.den; };
    for (const ConvertedLayer& done : m_Converted)
        if (done.m_Source == source && same(done.m_DownsampleX, m_InData.downsample_x) &&
            same(done.m_DownsampleY, m_InData.downsample_y) && done.m_Bits == bits && done.m_Order == order &&
            done.m_RowPadding == m_Render.m_RowPadding)
            return done.m_World;
    // Enough for the input, a few layer parameters and a feedback chain's moving input; the oldest
    // goes first.
    constexpr std::size_t kKept = 8;
    // Holds at most kKept entries, evicting the oldest first.
    if (m_Converted.size() == kKept)
        m_Converted.pop_front();
    ++m_Conversions;
    m_Converted.push_back({source, m_InData.downsample_x, m_InData.downsample_y, bits, order, m_Render.m_RowPadding,
                           source->downsampled(m_InData.downsample_x, m_InData.downsample_y)
                               .converted(bits, order, m_Render.m_RowPadding)});
    return m_Converted.back().m_World;
}

// Copies each parameter at the current time, in frame pixel units; layer parameters carry a world
// def, index 0 the frame's input, and a parameter showing no layer a zeroed PF_LayerDef.
std::vector<PF_ParamDef> Host::frameParams(Frame& frame)
{
    prepareFrame(frame);
    std::vector<PF_ParamDef> params;
    for (std::size_t i = 0; i < m_Params.size(); ++i)
    {
        const PF_ParamIndex index = static_cast<PF_ParamIndex>(i);
        PF_ParamDef def = pointsInFrame(m_Params.at(index, m_InData.current_time, m_InData.time_scale));
        if (def.param_type == PF_Param_LAYER)
        {
            World* world = index == 0 ? (frame.m_Input.empty() ? nullptr : &frame.m_Input)
                                      : layerWorld(frame, index, m_InData.current_time, m_InData.time_scale);
            def.u.layer = world ? *world->def() : PF_LayerDef{};
        }
        params.push_back(def);
    }
    return params;
}

// Returns the first failure and records which command gave it in m_FailedCommand; -1 there means
// none failed.
PF_Err Host::renderFrame(Frame& frame)
{
    PF_Err err = PF_Err_NONE;
    PF_Cmd failed = -1;
    // The first command that fails gives the frame its error.
    auto step = [&](PF_Cmd cmd, PF_Err result)
    {
        if (err == PF_Err_NONE && result != PF_Err_NONE)
        {
            err = result;
            failed = cmd;
        }
    };
    if (road() == Road::Smart)
    {
        step(PF_Cmd_SMART_PRE_RENDER, smartPreRender(frame));
        // A failed pre-render or an empty result_rect skips SMART_RENDER, leaving the frame
        // without an output world and, in the empty case, without an error.
        const PF_LRect& rect = frame.m_PreRender.result_rect;
        // Nothing to render is not asked for.
        if (err == PF_Err_NONE && rect.left < rect.right && rect.top < rect.bottom)
            step(PF_Cmd_SMART_RENDER, smartRender(frame));
    }
    else
    {
        step(PF_Cmd_FRAME_SETUP, frameSetup(frame));
        if (err == PF_Err_NONE)
            step(PF_Cmd_RENDER, render(frame));
        // Sent even after a failed set-up or render, but its own error counts only when nothing
        // before it failed.
        step(PF_Cmd_FRAME_SETDOWN, frameSetdown(frame));
    }
    frame.m_Err = err;
    frame.m_FailedCommand = failed;
    return err;
}

PF_Err Host::frameSetup(Frame& frame)
{
    FrameScope scope(this, frame);
    std::vector<PF_ParamDef> copies = frameParams(frame);
    std::vector<PF_ParamDef*> params;
    for (PF_ParamDef& def : copies)
        params.push_back(&def);
    frame.m_Commands.push_back(PF_Cmd_FRAME_SETUP);
    // The output size offered starts at the input world's size; the module's answered size and
    // origin are recorded for render().
    PF_Err err =
        send(PF_Cmd_FRAME_SETUP, params.data(), nullptr, nullptr, frame.m_Input.width(), frame.m_Input.height());
    frame.m_OutWidth = m_LastOut.width;
    frame.m_OutHeight = m_LastOut.height;
    frame.m_Origin = m_LastOut.origin;
    return err;
}

PF_Err Host::render(Frame& frame)
{
    FrameScope scope(this, frame);
    std::vector<PF_ParamDef> copies = frameParams(frame);
    std::vector<PF_ParamDef*> params;
    for (PF_ParamDef& def : copies)
        params.push_back(&def);
    if (frame.m_Output.empty())
    {
        // An answer of zero or less falls back to the input size. A frame whose output already
        // exists keeps it, so a caller can supply its own world.
        const A_long width = frame.m_OutWidth > 0 ? frame.m_OutWidth : frame.m_Input.width();
        const A_long height = frame.m_OutHeight > 0 ? frame.m_OutHeight : frame.m_Input.height();
        frame.m_Output = UnrenderedWorld(width, height, frame, m_Render.m_RowPadding);
        frame.m_Output.setPixelAspect(m_InData.pixel_aspect_ratio);
    }
    frame.m_Commands.push_back(PF_Cmd_RENDER);
    return send(PF_Cmd_RENDER, params.data(), frame.m_Output.def(), nullptr, frame.m_Output.width(),
                frame.m_Output.height());
}

PF_Err Host::frameSetdown(Frame& frame)
{
    FrameScope scope(this, frame);
    frame.m_Commands.push_back(PF_Cmd_FRAME_SETDOWN);
    // No parameters go with set-down; only the output size is passed.
    return send(PF_Cmd_FRAME_SETDOWN, nullptr, nullptr, nullptr, frame.m_Output.width(), frame.m_Output.height());
}

PF_Err Host::smartPreRender(Frame& frame)
{
    FrameScope scope(this, frame);
    prepareFrame(frame);
    PF_PreRenderInput input{};
    // Without m_SmartRequest the whole downsampled input world is requested. The request is kept
    // in m_Request so SMART_RENDER gets the same one.
    input.output_request.rect =
        m_Render.m_SmartRequest.value_or(PF_LRect{0, 0, frame.m_Input.width(), frame.m_Input.height()});
    input.output_request.field = PF_Field_FRAME;
    input.output_request.channel_mask = PF_ChannelMask_ARGB;
    input.output_request.preserve_rgb_of_zero_alpha = 0;
    input.bitdepth = static_cast<A_short>(frame.m_Bits);
    frame.m_Request = input.output_request;
    PF_PreRenderOutput output{};
    // These locals and extra are only valid while send runs; pre-render offers only the layer
    // check-out callback.
    PF_PreRenderCallbacks callbacks{CheckoutLayer};
    PF_PreRenderExtra extra{&input, &output, &callbacks};
    frame.m_Commands.push_back(PF_Cmd_SMART_PRE_RENDER);
    PF_Err err = send(PF_Cmd_SMART_PRE_RENDER, nullptr, nullptr, &extra, frame.m_Input.width(), frame.m_Input.height());
    frame.m_PreRender = output;
    return err;
}

PF_Err Host::smartRender(Frame& frame)
{
    FrameScope scope(this, frame);
    prepareFrame(frame);
    const PF_LRect& rect = frame.m_PreRender.result_rect;
    // The output world is sized by the pre-render result. Example: result_rect {-10,-5,110,105}
    // gives a 120x110 world with origin (10,5).
    if (frame.m_Output.empty() && rect.left < rect.right && rect.top < rect.bottom)
    {
        frame.m_Output = UnrenderedWorld(rect.right - rect.left, rect.bottom - rect.top, frame, m_Render.m_RowPadding);
        frame.m_Output.setPixelAspect(m_InData.pixel_aspect_ratio);
    }
    // Where the layer's origin lies in the output.
    frame.m_Origin = PF_Point{-rect.left, -rect.top};
    PF_SmartRenderInput input{};
    input.output_request = frame.m_Request;
    input.bitdepth = static_cast<A_short>(frame.m_Bits);
    PF_SmartRenderCallbacks callbacks{CheckoutLayerPixels, CheckinLayerPixels, CheckoutOutput};
    PF_SmartRenderExtra extra{&input, &callbacks};
    frame.m_Commands.push_back(PF_Cmd_SMART_RENDER);
    return send(PF_Cmd_SMART_RENDER, nullptr, nullptr, &extra, frame.m_Output.width(), frame.m_Output.height());
}

PF_Err Host::checkoutLayer(PF_ParamIndex index, A_long id, const PF_RenderRequest* request, A_long time,
                           A_long timeStep, A_u_long timeScale, PF_CheckoutResult* result)
{
    Frame* frame = currentFrame();
    // Only allowed while SMART_PRE_RENDER is the innermost running command, and only within a
    // frame.
    if (!frame || !request || !result || m_Running.empty() || m_Running.back() != PF_Cmd_SMART_PRE_RENDER)
        return PF_Err_BAD_CALLBACK_PARAM;
    LayerCheckout checkout;
    checkout.m_Index = index;
    checkout.m_Id = id;
    checkout.m_Request = *request;
    checkout.m_Time = time;
    checkout.m_TimeStep = timeStep;
    checkout.m_TimeScale = timeScale;
    // A forced error takes precedence over validation and leaves result untouched.
    checkout.m_Err = callError("checkout_layer");
    if (checkout.m_Err == PF_Err_NONE &&
        (index < 0 || static_cast<std::size_t>(index) >= m_Params.size() ||
         m_Params[static_cast<std::size_t>(index)].param_type != PF_Param_LAYER || timeScale == 0))
        checkout.m_Err = PF_Err_BAD_CALLBACK_PARAM;
    if (checkout.m_Err == PF_Err_NONE)
    {
        *result = PF_CheckoutResult{};
        // The extent of the layer at that time; nothing at all when it shows no layer.
        std::shared_ptr<const World> source = m_Params.layerAt(index, time, timeScale);
        if (source && !source->empty())
        {
            // Index 0 at the frame's time reuses the frame's input rather than converting the
            // source again.
            const World* world = index == 0 && time == m_InData.current_time && !frame->m_Input.empty()
                                     ? &frame->m_Input
                                     : layerWorld(*frame, index, time, timeScale);
            if (world)
            {
                result->max_result_rect = PF_LRect{0, 0, world->width(), world->height()};
                result->result_rect = Intersection(request->rect, result->max_result_rect);
            }
        }
        checkout.m_Result = *result;
    }
    // Every attempt is kept, failures included, with its id; checkoutLayerPixels searches this
    // list during SMART_RENDER on the same frame.
    frame->m_LayerCheckouts.push_back(checkout);
    return checkout.m_Err;
}

PF_Err Host::checkoutLayerPixels(A_long id, PF_EffectWorld** pixels)
{
    if (!pixels)
        return PF_Err_BAD_CALLBACK_PARAM;
    *pixels = nullptr;
    Frame* frame = currentFrame();
    if (!frame || m_Running.empty() || m_Running.back() != PF_Cmd_SMART_RENDER)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The id is recorded before any check, so failed attempts show up in m_PixelCheckouts too.
    frame->m_PixelCheckouts.push_back(id);
    if (PF_Err err = callError("checkout_layer_pixels"))
        return err;
    const LayerCheckout* found = nullptr;
    // The loop does not stop at a match: with duplicate ids the latest successful check-out wins,
    // and failed ones are never matched.
    for (const LayerCheckout& checkout : frame->m_LayerCheckouts)
        if (checkout.m_Id == id && checkout.m_Err == PF_Err_NONE)
            found = &checkout;
    // Only what was checked out before the render can be had.
    if (!found)
        return PF_Err_BAD_CALLBACK_PARAM;
    World* world = found->m_Index == 0 && found->m_Time == m_InData.current_time && !frame->m_Input.empty()
                       ? &frame->m_Input
                       : layerWorld(*frame, found->m_Index, found->m_Time, found->m_TimeScale);
    // A layer parameter that shows no layer gives no pixels, which is not an error.
    *pixels = world ? world->def() : nullptr;
    return PF_Err_NONE;
}

PF_Err Host::checkinLayerPixels(A_long id)
{
    Frame* frame = currentFrame();
    if (!frame || m_Running.empty() || m_Running.back() != PF_Cmd_SMART_RENDER)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Only records the id; it is not checked against earlier check-outs and the world stays with
    // the frame.
    frame->m_PixelCheckins.push_back(id);
    return PF_Err_NONE;
}

PF_Err Host::checkoutOutput(PF_EffectWorld** output)
{
    if (!output)
        return PF_Err_BAD_CALLBACK_PARAM;
    *output = nullptr;
    Frame* frame = currentFrame();
    if (!frame || m_Running.empty() || m_Running.back() != PF_Cmd_SMART_RENDER)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Recorded as kOutputCheckout before the forced error or the empty-output check can fail it.
    frame->m_PixelCheckouts.push_back(Frame::kOutputCheckout);
    if (PF_Err err = callError("checkout_output"))
        return err;
    // No output world exists when the pre-render result was empty and none was supplied.
    if (frame->m_Output.empty())
        return PF_Err_BAD_CALLBACK_PARAM;
    *output = frame->m_Output.def();
    return PF_Err_NONE;
}

PF_Err Host::checkoutParam(PF_ParamIndex index, A_long time, A_long timeStep, A_u_long timeScale, PF_ParamDef* param)
{
    PF_Err err = callError("checkout_param");
    if (err == PF_Err_NONE && (!param || index < 0 || static_cast<std::size_t>(index) >= m_Params.size()))
        err = PF_Err_BAD_CALLBACK_PARAM;
    // Every attempt is logged, failed ones too, but only successes raise m_OpenCheckouts.
    m_ParamCheckouts.push_back({index, time, timeStep, timeScale, err});
    if (err != PF_Err_NONE)
        return err;
    *param = pointsInFrame(m_Params.at(index, time, timeScale));
    if (param->param_type == PF_Param_LAYER)
    {
        World* world = nullptr;
        if (Frame* frame = currentFrame())
        {
            world = layerWorld(*frame, index, time, timeScale);
        }
        else
        {
            // Outside a frame the world has the depth and order a frame would have.
            Frame loose;
            loose.m_Bits = renderBits(m_Render.m_Bits);
            loose.m_Order = isPremiere() ? PixelOrder::BGRA : PixelOrder::ARGB;
            if (World* made = layerWorld(loose, index, time, timeScale))
            {
                m_LooseWorlds.push_back(std::move(*made));
                world = &m_LooseWorlds.back();
            }
        }
        param->u.layer = world ? *world->def() : PF_LayerDef{};
    }
    ++m_OpenCheckouts;
    return PF_Err_NONE;
}

PF_Err Host::checkinParam(PF_ParamDef* param)
{
    if (!param)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Checking in what a failed check-out left is allowed and changes nothing.
    if (m_OpenCheckouts > 0)
        --m_OpenCheckouts;
    return PF_Err_NONE;
}

PF_Err Host::updateParamUI(PF_ParamIndex index, const PF_ParamDef* def)
{
    // A forced error makes the call fail before its arguments are checked.
    if (PF_Err err = callError("UpdateParamUI"))
        return err;
    if (!def || index < 0 || static_cast<std::size_t>(index) >= m_Params.size())
        return PF_Err_BAD_CALLBACK_PARAM;
    PF_ParamDef& mine = m_Params[static_cast<std::size_t>(index)];
    // Only the UI flags and name are taken over; the value stays as it was. The name is truncated
    // to fit and always terminated.
    mine.ui_flags = def->ui_flags;
    std::memcpy(mine.name, def->name, sizeof(mine.name));
    mine.name[sizeof(mine.name) - 1] = '\0';
    // Recorded under the innermost running command, or -1 when called between commands.
    m_ParamChanges.push_back(
        {m_Running.empty() ? PF_Cmd(-1) : m_Running.back(), index, ParamChange::Kind::UI, mine.ui_flags, mine.name});
    return PF_Err_NONE;
}

void Host::takeChangedValues(PF_Cmd cmd, std::vector<PF_ParamDef>& copies)
{
    // Index 0, the input layer, is skipped, and only indices present in both the copies and the
    // table are looked at.
    for (std::size_t i = 1; i < copies.size() && i < m_Params.size(); ++i)
    {
        if (!(copies[i].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE))
            continue;
        PF_ParamDef& mine = m_Params[i];
        // A flagged value is taken over, converted from frame pixels back to layer pixels, only
        // for non-layer parameters whose type is unchanged; the change is logged either way.
        if (mine.param_type != PF_Param_LAYER && mine.param_type == copies[i].param_type)
            mine.u = InLayerPixels(copies[i], m_InData.downsample_x, m_InData.downsample_y).u;
        m_ParamChanges.push_back(
            {cmd, static_cast<PF_ParamIndex>(i), ParamChange::Kind::Value, mine.ui_flags, mine.name});
    }
}

PF_ParamDef Host::pointsInFrame(const PF_ParamDef& def) const
{
    return InFramePixels(def, m_InData.downsample_x, m_InData.downsample_y);
}

PF_Err Host::updateParamsUI()
{
    // Copies: the module tells the host what to change through the param utils suite.
    Frame frame;
    FrameScope scope(this, frame);
    std::vector<PF_ParamDef> copies = frameParams(frame);
    std::vector<PF_ParamDef*> params;
    for (PF_ParamDef& def : copies)
        params.push_back(&def);
    return command(PF_Cmd_UPDATE_PARAMS_UI, params.data());
}

PF_Err Host::userChangedParam(PF_ParamIndex index)
{
    Frame frame;
    FrameScope scope(this, frame);
    std::vector<PF_ParamDef> copies = frameParams(frame);
    // While the host reports a change, the id word carries the change flags, clear on the way in.
    for (PF_ParamDef& def : copies)
        def.uu.change_flags = 0;
    std::vector<PF_ParamDef*> params;
    for (PF_ParamDef& def : copies)
        params.push_back(&def);
    PF_UserChangedParamExtra extra{index};
    // Values flagged changed are taken over even when the command returned an error.
    PF_Err err = command(PF_Cmd_USER_CHANGED_PARAM, params.data(), nullptr, &extra);
    takeChangedValues(PF_Cmd_USER_CHANGED_PARAM, copies);
    return err;
}

std::string Host::describeParamChanges() const
{
    // Each change is one line: command name, index, quoted name, then "value changed" or
    // "enabled"/"disabled", plus "invisible" when that flag is set.
    std::string text;
    for (const ParamChange& change : m_ParamChanges)
    {
        text += CommandName(change.m_Command);
        text += " #" + std::to_string(change.m_Index) + " \"" + change.m_Name + "\"";
        if (change.m_Kind == ParamChange::Kind::Value)
        {
            text += " value changed";
        }
        else
        {
            text += (change.m_UIFlags & PF_PUI_DISABLED) ? " disabled" : " enabled";
            if (change.m_UIFlags & PF_PUI_INVISIBLE)
                text += " invisible";
        }
        text += '\n';
    }
    return text;
}

void Host::setCallError(const std::string& name, PF_Err err)
{
    // PF_Err_NONE erases the entry, so the map only holds operations currently made to fail.
    if (err == PF_Err_NONE)
        m_CallErrors.erase(name);
    else
        m_CallErrors[name] = err;
}

PF_Err Host::callError(const char* name) const
{
    // An operation without an entry works normally.
    auto it = m_CallErrors.find(name);
    return it == m_CallErrors.end() ? PF_Err_NONE : it->second;
}

} // namespace host
