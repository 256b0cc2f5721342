#pragma once
// One frame the host rendered through a module: the commands it sent, the worlds it handed over
// and what the module answered. The worlds live in the frame, so a frame must stay where it is
// while the host renders into it.

#include <deque>
#include <vector>

#include "host/World.h"
#include "sdk/Commands.h"
#include "sdk/Render.h"

namespace host
{

// A layer check-out the module made at SMART_PRE_RENDER.
struct LayerCheckout
{
    PF_ParamIndex m_Index = 0;
    A_long m_Id = 0;
    PF_RenderRequest m_Request{};
    A_long m_Time = 0;
    A_long m_TimeStep = 0;
    A_u_long m_TimeScale = 0;
    // What the host answered.
    PF_CheckoutResult m_Result{};
    PF_Err m_Err = PF_Err_NONE;
};

struct Frame
{
    // The id SMART_RENDER's output check-out is recorded under in m_PixelCheckouts.
    static constexpr A_long kOutputCheckout = -1;

    PF_Err m_Err = PF_Err_NONE;
    // The command whose error is m_Err (the host still sends FRAME_SETDOWN after a failed RENDER);
    // -1 while none failed.
    PF_Cmd m_FailedCommand = -1;
    std::vector<PF_Cmd> m_Commands;
    // The depth the frame was rendered at (the module may not take every depth the host asked for).
    int m_Bits = 8;
    PixelOrder m_Order = PixelOrder::ARGB;

    // The input layer as the module saw it: the source at the frame's time, downsampled and in the
    // frame's depth and order.
    World m_Input;
    // The output world after the render; empty when the host got no size for it.
    World m_Output;
    // Classic road: the output size and origin the module answered at FRAME_SETUP.
    A_long m_OutWidth = 0;
    A_long m_OutHeight = 0;
    PF_Point m_Origin{};
    // Smart road: the pre-render request and answer, and the check-outs.
    PF_RenderRequest m_Request{};
    PF_PreRenderOutput m_PreRender{};
    std::vector<LayerCheckout> m_LayerCheckouts;
    // SMART_RENDER's check-outs in order: layer check-out ids, kOutputCheckout for the output.
    std::vector<A_long> m_PixelCheckouts;
    std::vector<A_long> m_PixelCheckins;

    // Worlds handed out by check-outs; they live as long as the frame.
    std::deque<World> m_CheckedOut;
};

} // namespace host
