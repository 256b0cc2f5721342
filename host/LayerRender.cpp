// After Effects' render road for the effect's own layer: render options made for the layer, a
// frame rendered and checked out with them, and its world described as an effect world. The host
// renders such a frame the way it renders any frame, through the module's entry point, while the
// command that asked for it is still running; frames it rendered that way are kept and served
// again while nothing they depend on has changed.

#include <numeric>

#include "host/Host.h"
#include "host/HostSuites.h"

namespace host
{

namespace
{

// An application renders nested layers on its own stack; a module whose renders keep asking for
// more is refused here rather than left to exhaust it.
constexpr int kMaxLayerNesting = 64;

// Each entry point asks Host::Serving for the host whose command is running. When none is serving,
// Serving fills err and the function returns it unchanged. Outputs are set to null first, so a
// caller sees null on every failure path, including this one.
PF_Err NewFromLayer(AEGP_PluginID plugin_id, AEGP_LayerH layer, AEGP_LayerRenderOptionsH* options)
{
    if (options)
        *options = nullptr;
    PF_Err err;
    Host* host = Host::Serving("NewFromLayer", err);
    return host ? host->newLayerRenderOptions(plugin_id, layer, options) : err;
}

PF_Err Dispose(AEGP_LayerRenderOptionsH options)
{
    PF_Err err;
    Host* host = Host::Serving("Dispose", err);
    return host ? host->disposeLayerRenderOptions(options) : err;
}

PF_Err SetTime(AEGP_LayerRenderOptionsH options, A_Time time)
{
    PF_Err err;
    Host* host = Host::Serving("SetTime", err);
    return host ? host->setLayerRenderTime(options, time) : err;
}

// The cancel callback and its refcon are ignored, so a render started here always runs to its end.
PF_Err RenderAndCheckoutLayerFrame(AEGP_LayerRenderOptionsH options, AEGP_RenderCancelCallback, void*,
                                   AEGP_FrameReceiptH* receipt)
{
    if (receipt)
        *receipt = nullptr;
    PF_Err err;
    Host* host = Host::Serving("RenderAndCheckoutLayerFrame", err);
    return host ? host->renderLayerFrame(options, receipt) : err;
}

PF_Err CheckinFrame(AEGP_FrameReceiptH receipt)
{
    PF_Err err;
    Host* host = Host::Serving("CheckinFrame", err);
    return host ? host->checkinLayerFrame(receipt) : err;
}

PF_Err GetReceiptWorld(AEGP_FrameReceiptH receipt, AEGP_WorldH* world)
{
    if (world)
        *world = nullptr;
    PF_Err err;
    Host* host = Host::Serving("GetReceiptWorld", err);
    return host ? host->layerFrameWorld(receipt, world) : err;
}

PF_Err FillOutPFEffectWorld(AEGP_WorldH world, PF_EffectWorld* effect_world)
{
    PF_Err err;
    Host* host = Host::Serving("FillOutPFEffectWorld", err);
    return host ? host->fillOutEffectWorld(world, effect_world) : err;
}

// The suite is value-initialized, so only the entries assigned below point anywhere and every
// other entry stays null.
AEGP_LayerRenderOptionsSuite2 MakeOptionsSuite()
{
    AEGP_LayerRenderOptionsSuite2 suite{};
    suite.NewFromLayer = NewFromLayer;
    suite.Dispose = Dispose;
    suite.SetTime = SetTime;
    return suite;
}
AEGP_RenderSuite8 MakeRenderSuite()
{
    AEGP_RenderSuite8 suite{};
    suite.RenderAndCheckoutLayerFrame = RenderAndCheckoutLayerFrame;
    suite.CheckinFrame = CheckinFrame;
    suite.GetReceiptWorld = GetReceiptWorld;
    return suite;
}
AEGP_WorldSuite3 MakeWorldSuite()
{
    AEGP_WorldSuite3 suite{};
    suite.FillOutPFEffectWorld = FillOutPFEffectWorld;
    return suite;
}

// Every entry of this table is null; EffectSuiteTable hands it out as it is.
const AEGP_EffectSuite3 s_Effect{};
const AEGP_LayerRenderOptionsSuite2 s_Options = MakeOptionsSuite();
const AEGP_RenderSuite8 s_Render = MakeRenderSuite();
const AEGP_WorldSuite3 s_World = MakeWorldSuite();

// Put appends the raw bytes of the value, so keys compare bit for bit. A long long adds 8 bytes,
// and floating values with different bit patterns, such as 0.0 and -0.0, give different keys.
template <class T>
void Put(std::string& key, const T& value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

const AEGP_EffectSuite3* EffectSuiteTable()
{
    return &s_Effect;
}
const AEGP_LayerRenderOptionsSuite2* LayerRenderOptionsSuiteTable()
{
    return &s_Options;
}
const AEGP_RenderSuite8* RenderSuiteTable()
{
    return &s_Render;
}
const AEGP_WorldSuite3* AEGPWorldSuiteTable()
{
    return &s_World;
}

// A handle is the address of an entry in m_RenderOptions. A disposed entry stops the search with
// null instead of matching again. The scan passes over every entry ever made, live or not.
Host::RenderOptions* Host::findRenderOptions(AEGP_LayerRenderOptionsH handle)
{
    for (RenderOptions& options : m_RenderOptions)
        if (reinterpret_cast<AEGP_LayerRenderOptionsH>(&options) == handle)
            return options.m_Live ? &options : nullptr;
    return nullptr;
}

// Uses the same address matching as findRenderOptions: a checked-in frame no longer resolves, and
// an unknown receipt gives null.
Host::LayerFrame* Host::findLayerFrame(AEGP_FrameReceiptH handle)
{
    for (LayerFrame& frame : m_LayerFrames)
        if (reinterpret_cast<AEGP_FrameReceiptH>(&frame) == handle)
            return frame.m_Live ? &frame : nullptr;
    return nullptr;
}

PF_Err Host::newLayerRenderOptions(AEGP_PluginID plugin, AEGP_LayerH layer, AEGP_LayerRenderOptionsH* options)
{
    // Only the effect's own layer can be rendered; any other layer handle is refused.
    if (!options || layer != effectLayer())
        return PF_Err_BAD_CALLBACK_PARAM;
    // Only a registered module may render through the host.
    bool registered = false;
    // The loop goes through all registrations; one matching id is enough.
    for (const Registration& registration : m_Registrations)
        registered = registered || registration.m_Id == plugin;
    if (!registered)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The options start at the time of the frame being rendered.
    m_RenderOptions.push_back({plugin, A_Time{m_InData.current_time, m_InData.time_scale}, true});
    // Counts options made but not yet disposed. disposeLayerRenderOptions lowers it once per
    // handle.
    ++m_OpenRenderOptions;
    *options = reinterpret_cast<AEGP_LayerRenderOptionsH>(&m_RenderOptions.back());
    return PF_Err_NONE;
}

PF_Err Host::setLayerRenderTime(AEGP_LayerRenderOptionsH handle, A_Time time)
{
    RenderOptions* options = findRenderOptions(handle);
    // A zero scale is refused here and again in effectLayerAt. With a zero value as well,
    // std::gcd(0, 0) is 0, and layerCacheKey would divide by it.
    if (!options || time.scale == 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    options->m_Time = time;
    return PF_Err_NONE;
}

PF_Err Host::disposeLayerRenderOptions(AEGP_LayerRenderOptionsH handle)
{
    RenderOptions* options = findRenderOptions(handle);
    if (!options)
        return PF_Err_BAD_CALLBACK_PARAM;
    // The entry is kept but marked dead, so the handle stops resolving. A second Dispose gets
    // PF_Err_BAD_CALLBACK_PARAM and the counter drops only once.
    options->m_Live = false;
    --m_OpenRenderOptions;
    return PF_Err_NONE;
}

PF_Err Host::renderLayerFrame(AEGP_LayerRenderOptionsH handle, AEGP_FrameReceiptH* receipt)
{
    RenderOptions* options = findRenderOptions(handle);
    if (!options || !receipt)
        return PF_Err_BAD_CALLBACK_PARAM;
    const World* world = nullptr;
    // The world comes from the cache or from a nested render at the options' time. On failure no
    // receipt is made and the hook does not run.
    if (PF_Err err = effectLayerAt(options->m_Time, &world))
        return err;
    if (m_LayerRenderHook)
        m_LayerRenderHook();
    // The frame points at the world held in m_LayerCache rather than holding pixels of its own.
    m_LayerFrames.push_back({world, true});
    ++m_OpenLayerFrames;
    *receipt = reinterpret_cast<AEGP_FrameReceiptH>(&m_LayerFrames.back());
    return PF_Err_NONE;
}

PF_Err Host::checkinLayerFrame(AEGP_FrameReceiptH handle)
{
    LayerFrame* frame = findLayerFrame(handle);
    if (!frame)
        return PF_Err_BAD_CALLBACK_PARAM;
    // This follows the same pattern as Dispose: the receipt goes dead, and a repeated check-in is
    // refused without changing m_OpenLayerFrames.
    frame->m_Live = false;
    --m_OpenLayerFrames;
    return PF_Err_NONE;
}

PF_Err Host::layerFrameWorld(AEGP_FrameReceiptH handle, AEGP_WorldH* world)
{
    LayerFrame* frame = findLayerFrame(handle);
    if (!frame || !world)
        return PF_Err_BAD_CALLBACK_PARAM;
    *world = reinterpret_cast<AEGP_WorldH>(const_cast<World*>(frame->m_World));
    return PF_Err_NONE;
}

PF_Err Host::fillOutEffectWorld(AEGP_WorldH handle, PF_EffectWorld* effectWorld)
{
    if (!handle || !effectWorld)
        return PF_Err_BAD_CALLBACK_PARAM;
    // Only worlds of frames still checked out are described.
    for (const LayerFrame& frame : m_LayerFrames)
        if (frame.m_Live && reinterpret_cast<AEGP_WorldH>(const_cast<World*>(frame.m_World)) == handle)
        {
            *effectWorld = *frame.m_World->def();
            return PF_Err_NONE;
        }
    return PF_Err_BAD_CALLBACK_PARAM;
}

std::string Host::layerCacheKey(A_Time time) const
{
    // The key concatenates the bytes of everything that can change the layer's frame: the time,
    // sequence data, render bits, row padding, road, downsampling, pixel aspect, and each
    // parameter at that time.
    std::string key;
    // The time as a reduced fraction: 4/25 and 8/50 are the same frame.
    const long long divisor = std::gcd(static_cast<long long>(time.value), static_cast<long long>(time.scale));
    Put(key, static_cast<long long>(time.value) / divisor);
    Put(key, static_cast<long long>(time.scale) / divisor);
    // These are the bytes of m_SequenceData itself as a value.
    Put(key, m_SequenceData);
    Put(key, renderBits(m_Render.m_Bits));
    Put(key, m_Render.m_RowPadding);
    Put(key, static_cast<int>(road()));
    Put(key, m_InData.downsample_x);
    Put(key, m_InData.downsample_y);
    Put(key, m_InData.pixel_aspect_ratio);
    // Parameters are read in index order at the asked time, not the current one, so keyframed
    // values at that time count. The type goes in first, which keeps equal value bytes of
    // different types apart.
    for (std::size_t i = 0; i < m_Params.size(); ++i)
    {
        const PF_ParamIndex index = static_cast<PF_ParamIndex>(i);
        const PF_ParamDef def = m_Params.at(index, time.value, time.scale);
        Put(key, def.param_type);
        switch (def.param_type)
        {
        // A layer parameter contributes the pointer that layerAt returns, so the key follows which
        // world is used, not its pixels.
        case PF_Param_LAYER: Put(key, m_Params.layerAt(index, time.value, time.scale).get()); break;
        case PF_Param_SLIDER: Put(key, def.u.slider.value); break;
        case PF_Param_FLOAT_SLIDER: Put(key, def.u.float_slider.value); break;
        case PF_Param_ANGLE: Put(key, def.u.angle.value); break;
        case PF_Param_CHECKBOX: Put(key, def.u.checkbox.value); break;
        case PF_Param_POPUP: Put(key, def.u.popup.value); break;
        case PF_Param_COLOR: Put(key, def.u.color.value); break;
        case PF_Param_POINT:
            Put(key, def.u.point.x_value);
            Put(key, def.u.point.y_value);
            break;
        case PF_Param_POINT_3D:
            Put(key, def.u.point3d.x_value);
            Put(key, def.u.point3d.y_value);
            Put(key, def.u.point3d.z_value);
            break;
        case PF_Param_PATH: Put(key, def.u.path.path_id); break;
        // Other types add only their type, so a change in their value leaves the key unchanged.
        default: break;
        }
    }
    return key;
}

void Host::keepFrame(const Frame& frame)
{
    // Only a successful frame with output is kept. It goes under the key for the current time, and
    // insert_or_assign replaces an entry already there.
    if (frame.m_Err == PF_Err_NONE && !frame.m_Output.empty())
        m_LayerCache.insert_or_assign(layerCacheKey(A_Time{m_InData.current_time, m_InData.time_scale}),
                                      frame.m_Output);
}

PF_Err Host::effectLayerAt(A_Time time, const World** world)
{
    *world = nullptr;
    if (time.scale == 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    const std::string key = layerCacheKey(time);
    auto cached = m_LayerCache.find(key);
    if (cached != m_LayerCache.end())
    {
        // Every lookup is logged with its time, a flag that is true for a cache hit and false for
        // a render, its error and the nesting depth.
        m_LayerRenders.push_back({time, true, PF_Err_NONE, m_LayerNesting});
        *world = &cached->second;
        return PF_Err_NONE;
    }
    // An index is kept instead of a reference because the nested render can append further records
    // before this one's error is written back.
    const std::size_t record = m_LayerRenders.size();
    m_LayerRenders.push_back({time, false, PF_Err_NONE, m_LayerNesting});
    // Depths 0 to 63 render. At 64 the request is still logged, then refused with
    // PF_Err_OUT_OF_MEMORY.
    if (m_LayerNesting >= kMaxLayerNesting)
    {
        m_LayerRenders[record].m_Err = PF_Err_OUT_OF_MEMORY;
        return PF_Err_OUT_OF_MEMORY;
    }

    // The frame is rendered as any frame at that time; what the asking frame's command sees of the
    // host's state comes back afterwards.
    const PF_InData savedIn = m_InData;
    // m_FrameData is saved along with m_InData because the nested renderFrame runs a full frame
    // and may replace it.
    const PF_Handle savedFrameData = m_FrameData;
    m_InData.current_time = time.value;
    m_InData.time_scale = time.scale;
    Frame frame;
    // The depth is raised only around renderFrame, so renders started inside see one level more.
    // It comes back down before the state is restored.
    ++m_LayerNesting;
    PF_Err err = renderFrame(frame);
    --m_LayerNesting;
    m_InData = savedIn;
    m_FrameData = savedFrameData;
    // A render that reports success but leaves no output is treated as a failed callback.
    if (err == PF_Err_NONE && frame.m_Output.empty())
        err = PF_Err_BAD_CALLBACK_PARAM;
    m_LayerRenders[record].m_Err = err;
    if (err != PF_Err_NONE)
        return err;
    // A render of the same frame that finished inside this one already left it here.
    *world = &m_LayerCache.emplace(key, std::move(frame.m_Output)).first->second;
    return PF_Err_NONE;
}

} // namespace host
