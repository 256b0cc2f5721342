// Earlier frames of the effect's own layer and the composition camera, fetched between the input
// upload and the render.
//
// A fed-back frame is the effect's own output at an earlier time, which the host renders on request.
// That render calls the effect again, on this thread and for this instance, while this frame holds
// the entry mutex and the frame lock (both recursive). The per-instance depth word bounds the
// recursion: each nested feedback render counts one level up, and once a chain is
// kPreRollDepth levels deep it stops going back one frame at a time and renders the frames from
// time 0 forward instead, so that each of them finds its predecessor in the host's cache.

#include "plugin/FrameLock.h"
#include "plugin/HostSuite.h"
#include "plugin/IPlugin.h"
#include "plugin/Quorvix.h"
#include "plugin/SequenceData.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace
{

// A sequence has one input texture for a fed-back frame (slot 1) beside the current input (slot 0).
constexpr unsigned kFeedbackSlots = 1;

// The feedback depth word: values up to kMaxNested count nested feedback renders; kPreRoll is
// added while a pre-roll runs, so any value above kMaxNested means a pre-roll is running.
constexpr uint32_t kMaxNested = 0xFFF;
constexpr uint32_t kPreRoll = 0x1000;
// The nesting level at which a chain pre-rolls instead of going back further.
constexpr uint32_t kPreRollDepth = 0x11;

// FLAGS2 bit that hands the composition camera to the shaders.
constexpr unsigned kCameraFlag = 0x2;

// Offset of the AEGP plug-in id in the global-data block.
constexpr std::size_t kPluginIdOffset = 4;

// Runs a clean-up step when the scope ends, also when an exception leaves it.
template <class Step>
class AtExit
{
public:
    explicit AtExit(Step step) : m_Step(std::move(step)) {}
    ~AtExit()
    {
        m_Step();
    }
    AtExit(AtExit const&) = delete;
    AtExit& operator=(AtExit const&) = delete;

private:
    Step m_Step;
};

// The depth word of the instance's sequence handle, dereferenced afresh every time: nested
// commands use the same handle.
uint32_t& Depth(PF_InData* in_data)
{
    return SequenceData::Of(in_data->sequence_data)->m_FeedbackDepth;
}

// The id the host registered the effect under at global set-up; 0 without global data.
AEGP_PluginID PluginId(PF_InData* in_data, PF_OutData* out_data)
{
    PF_Handle handle = out_data && out_data->global_data ? out_data->global_data : in_data->global_data;
    if (!handle || !*handle)
        return 0;
    AEGP_PluginID id;
    std::memcpy(&id, static_cast<unsigned char const*>(*handle) + kPluginIdOffset, sizeof id);
    return id;
}

// The host may have made a context of its own current while it rendered. lockFrame makes the
// plug-in's context current but remembers the one it replaced, and releaseFrame goes back to that
// one; taken twice, the one remembered is the plug-in's own, so giving both levels back leaves the
// plug-in's context current and the frame lock at the level it had.
void ReactivateContext(IPlugin& plugin)
{
    FrameLock outer(plugin);
    FrameLock inner(plugin);
}

// Undoes one round's change to the depth word when the round ends, also when it fails: a count
// left raised would send every later frame of the instance down the pre-roll road too early.
class DepthRound
{
public:
    explicit DepthRound(PF_InData* in_data) : m_InData(in_data) {}
    ~DepthRound()
    {
        uint32_t& depth = Depth(m_InData);
        if (m_PreRoll)
            depth -= kPreRoll;
        else if (m_Counted && depth <= kMaxNested)
            --depth;
    }
    DepthRound(DepthRound const&) = delete;
    DepthRound& operator=(DepthRound const&) = delete;

    void count()
    {
        ++Depth(m_InData);
        m_Counted = true;
    }
    void startPreRoll()
    {
        Depth(m_InData) += kPreRoll;
        m_PreRoll = true;
    }

private:
    PF_InData* m_InData;
    bool m_Counted = false;
    bool m_PreRoll = false;
};

// Renders the frames from time 0 up to, but not including, t, in order and without uploads, so
// that the host has each of them when the next one asks for its predecessor; then fetches the
// frame at t into the slot, whose predecessor the host now has as well. Every frame rendered here
// sees the pre-roll mark and fetches only its own previous frame. Without a positive time step
// there is no forward order to walk, and nothing is rendered.
void PreRoll(PF_InData* in_data, AEGP_PluginID id, A_long t, unsigned bpc, int slot)
{
    A_long const step = in_data->time_step;
    if (step <= 0)
        return;
    for (int64_t t2 = 0; t2 < t; t2 += step)
    {
        GetLayerAtTime(in_data, id, A_Time{A_long(t2), in_data->time_scale}, bpc, 0);
        // A request to cancel is not followed: the chain has to be complete.
        if (in_data->inter.progress)
            in_data->inter.progress(in_data->effect_ref, A_long(t2), t);
    }
    GetLayerAtTime(in_data, id, A_Time{t, in_data->time_scale}, bpc, slot);
}

// Fills the feedback slots; true when the host was asked for frames of the effect.
bool UploadFeedbackFrames(PF_InData* in_data, PF_OutData* out_data, PF_LayerDef* input, unsigned bpc)
{
    IPlugin& plugin = GetPlugin(0);
    bool asked = false;
    for (unsigned i = 0; i < plugin.getNumFeedbackFrames() && i < kFeedbackSlots; ++i)
    {
        int const slot = int(i + 1);
        A_long const step = in_data->time_step;
        A_long const t = A_long(uint32_t(in_data->current_time) - uint32_t(step) * (i + 1));
        // Before the layer's start there is no earlier frame, and without a positive time step
        // the feedback time is not an earlier frame either: the frame feeds back its own input.
        if (t < 0 || step <= 0)
        {
            UploadInputSurface(in_data, input, bpc, ~slot);
            continue;
        }

        AEGP_PluginID const id = PluginId(in_data, out_data);
        asked = true;
        DepthRound round(in_data);
        uint32_t const depth = Depth(in_data);
        if (depth >= kPreRollDepth && depth <= kMaxNested)
        {
            round.startPreRoll();
            PreRoll(in_data, id, t, bpc, slot);
            continue;
        }
        if (depth <= kMaxNested)
            round.count();
        GetLayerAtTime(in_data, id, A_Time{t, in_data->time_scale}, bpc, slot);
    }
    return asked;
}

// The inverse of a 4 x 4 matrix by cofactors: element (r, c) of the inverse is the cofactor of
// (c, r) over the determinant. False, with nothing written, when there is no inverse.
bool Invert(double const m[16], double inverse[16])
{
    double adjugate[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // The 3 x 3 minor without row c and column r.
            double k[9];
            int n = 0;
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    if (row != c && column != r)
                        k[n++] = m[row * 4 + column];
            double const minor = k[0] * (k[4] * k[8] - k[5] * k[7]) - k[1] * (k[3] * k[8] - k[5] * k[6]) +
                                 k[2] * (k[3] * k[7] - k[4] * k[6]);
            adjugate[r * 4 + c] = (r + c) % 2 ? -minor : minor;
        }
    double const determinant = m[0] * adjugate[0] + m[1] * adjugate[4] + m[2] * adjugate[8] + m[3] * adjugate[12];
    if (determinant == 0.0 || !std::isfinite(determinant))
        return false;
    double const scale = 1.0 / determinant;
    for (int i = 0; i < 16; ++i)
        inverse[i] = adjugate[i] * scale;
    return true;
}

// Hands the composition camera at the frame's time to the plug-in. A camera the host cannot give,
// or one without an inverse, is handed over as no camera (distance 0): the shaders then keep the
// camera uniforms they had rather than receive values that mean nothing.
void ImportCamera(PF_InData* in_data)
{
    HostSuite<AEGP_PFInterfaceSuite1> suite(in_data, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    A_Time compTime{};
    A_Matrix4 matrix{};
    A_FpLong distance = 0;
    A_short planeWidth = 0;
    A_short planeHeight = 0;
    bool known = suite->ConvertEffectToCompTime(in_data->effect_ref, in_data->current_time, in_data->time_scale,
                                                &compTime) == PF_Err_NONE &&
                 suite->GetEffectCamera(in_data->effect_ref, &compTime, &matrix, &distance, &planeWidth,
                                        &planeHeight) == PF_Err_NONE;
    double m[16];
    double inverse[16];
    for (int i = 0; i < 16; ++i)
        m[i] = matrix.mat[i / 4][i % 4];
    known = known && Invert(m, inverse);

    float camera[16];
    float view[16];
    if (!known)
    {
        for (int i = 0; i < 16; ++i)
            camera[i] = view[i] = i % 5 == 0 ? 1.0f : 0.0f;
        GetPlugin(0).setCamera(camera, view, 0.0f, 0.0f, 0.0f);
        return;
    }
    for (int i = 0; i < 16; ++i)
    {
        camera[i] = float(m[i]);
        view[i] = float(inverse[i]);
    }
    GetPlugin(0).setCamera(camera, view, float(distance), float(planeWidth), float(planeHeight));
}

} // namespace

void GetLayerAtTime(PF_InData* in_data, int aegpId, A_Time time, unsigned bpc, int slot)
{
    HostSuite<AEGP_EffectSuite3> effects(in_data, kAEGPEffectSuite, kAEGPEffectSuiteVersion3);
    HostSuite<AEGP_LayerRenderOptionsSuite2> options(in_data, kAEGPLayerRenderOptionsSuite,
                                                     kAEGPLayerRenderOptionsSuiteVersion2);
    HostSuite<AEGP_RenderSuite8> render(in_data, kAEGPRenderSuite, kAEGPRenderSuiteVersion8);
    HostSuite<AEGP_PFInterfaceSuite1> effect(in_data, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    HostSuite<AEGP_WorldSuite3> worlds(in_data, kAEGPWorldSuite, kAEGPWorldSuiteVersion3);

    // A call that fails leaves a null handle, and the steps that need it are left out.
    AEGP_LayerH layer = nullptr;
    effect->GetEffectLayer(in_data->effect_ref, &layer);
    AEGP_LayerRenderOptionsH renderOptions = nullptr;
    options->NewFromLayer(aegpId, layer, &renderOptions);
    AtExit disposeOptions(
        [&]
        {
            if (renderOptions)
                options->Dispose(renderOptions);
        });
    AEGP_FrameReceiptH receipt = nullptr;
    if (renderOptions)
    {
        options->SetTime(renderOptions, time);
        render->RenderAndCheckoutLayerFrame(renderOptions, nullptr, nullptr, &receipt);
    }
    AtExit checkIn(
        [&]
        {
            if (receipt)
                render->CheckinFrame(receipt);
        });

    // Whatever the host did while it rendered, the upload and the rest of the frame need the
    // plug-in's context and this instance.
    IPlugin& plugin = GetPlugin(0);
    ReactivateContext(plugin);
    if (SequenceData const* data = SequenceData::Of(in_data->sequence_data))
        plugin.setSequenceData(data->m_State);

    if (!receipt || slot == 0)
        return;
    AEGP_WorldH world = nullptr;
    render->GetReceiptWorld(receipt, &world);
    PF_EffectWorld frame{};
    if (!world || worlds->FillOutPFEffectWorld(world, &frame) != PF_Err_NONE)
        return;
    // The upload reads bpc-sized channels: a frame of another depth would be read past its rows.
    void* pixels = nullptr;
    if (unsigned(GetPixelData(in_data, &pixels, &frame)) != bpc || !pixels)
        return;
    UploadInputSurface(in_data, &frame, bpc, ~slot);
}

void UploadFeedbackAndCamera(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                             PF_LayerDef* input, unsigned bpc)
{
    IPlugin& plugin = GetPlugin(0);
    uint32_t const commands = CommandsBegun();
    if (UploadFeedbackFrames(in_data, out_data, input, bpc) && CommandsBegun() != commands)
    {
        // The frames the host rendered meanwhile left their own parameter values and input in the
        // instance's sequence; this frame renders with its own.
        PassFrameState(in_data, output);
        UpdateParametersValues(in_data, out_data, params, true);
        UploadInputSurface(in_data, input, bpc, -1);
    }
    if (plugin.getFlags2() & kCameraFlag)
        ImportCamera(in_data);
}
