/*
 * Keeps one effect instance's state, while the Context owns the GL resources and the sequence
 * holds only their ids. Reset creates or resizes the current render target and records the frame
 * extent that GetFrameTarget checks against later. ResetInputTexture uploads host images into two
 * input slots in the same way, and the camera is stored for later reads.
 */
#include "engine/Sequence.h"

#include "engine/Context.h"

#include <cstring>

Sequence::Sequence(Context* context) : m_Context(context) {}

void Sequence::Init()
{
    if (m_Context)
        CloneFrom(*m_Context);
}

void Sequence::Reset(Surface const& frame, double time)
{
    m_Time = time;
    m_OutputWidth = frame.m_Width;
    m_OutputHeight = frame.m_Height;
    m_FrameWidth = frame.m_Width;
    m_FrameHeight = frame.m_Height;
    m_FrameBpc = frame.m_Bpc;
    uint32_t& slot = m_RenderTargets[m_CurrentTarget];
    // Id 0 means this slot has never held a target, so the context makes one of the frame's size
    // and depth.
    if (slot == 0)
        slot = m_Context->InitResource<RenderTarget>(m_OutputWidth, m_OutputHeight, frame.m_Bpc);
    RenderTarget& target = m_Context->GetResource<RenderTarget>(slot);
    if (target.isUsable())
    {
        // Storage follows the frame's size and depth; the contents are the script's to draw.
        target.grabPixels(nullptr, m_OutputWidth, m_OutputHeight, frame.m_Bpc, frame.m_RowBytes, true, true);
        return;
    }
    // A target that lost its GL objects is replaced by a fresh one, and the slot takes the new id.
    slot = m_Context->InitResource<RenderTarget>(m_OutputWidth, m_OutputHeight, frame.m_Bpc);
}

void Sequence::ResetInputTexture(Surface const& image, uint32_t slot)
{
    if (slot >= 2)
        return;
    // A non-empty m_Pixels wins over the borrowed m_Data; an image with neither leaves the slot
    // untouched.
    void const* pixels = image.m_Pixels.empty() ? image.m_Data : image.m_Pixels.data();
    if (!pixels)
        return;
    uint32_t& id = m_InputTextures[slot];
    if (id == 0)
        id = m_Context->InitResource<Texture>(image.m_Width, image.m_Height, image.m_Bpc);
    Texture* texture = &m_Context->GetResource<Texture>(id);
    // Texture name 0 means the id has no GL storage left, so a new resource is made in its place.
    if (texture->m_GLName == 0)
    {
        id = m_Context->InitResource<Texture>(image.m_Width, image.m_Height, image.m_Bpc);
        texture = &m_Context->GetResource<Texture>(id);
        // Texture::invalid is shared and never written.
        if (texture->m_GLName == 0)
            return;
    }
    texture->grabPixels(pixels, image.m_Width, image.m_Height, image.m_Bpc, image.m_RowBytes, true, true);
}

RenderTarget& Sequence::GetRenderTarget()
{
    uint32_t id = m_RenderTargets[m_CurrentTarget];
    if (id == 0)
        return RenderTarget::invalid;
    return m_Context->GetResource<RenderTarget>(id);
}

RenderTarget* Sequence::GetFrameTarget()
{
    RenderTarget& target = GetRenderTarget();
    if (!target.isUsable() || target.m_Width != m_FrameWidth || target.m_Height != m_FrameHeight ||
        target.m_Bpc != m_FrameBpc)
        return nullptr;
    return &target;
}

uint32_t Sequence::GetTextureID(uint32_t slot) const
{
    return slot < 2 ? m_InputTextures[slot] : 0;
}

void Sequence::SetCamera(float const* camera, float const* view, float distance, float planeWidth, float planeHeight)
{
    std::memcpy(m_CameraMatrix, camera, sizeof m_CameraMatrix);
    std::memcpy(m_ViewMatrix, view, sizeof m_ViewMatrix);
    m_CameraDistance = distance;
    m_PlaneWidth = planeWidth;
    m_PlaneHeight = planeHeight;
}

bool Sequence::GetCamera(float* camera, float* view, float& distance, float& planeWidth, float& planeHeight) const
{
    // A distance of 0 marks a camera never set, and the outputs are then left as they were.
    if (m_CameraDistance == 0.0f)
        return false;
    std::memcpy(camera, m_CameraMatrix, sizeof m_CameraMatrix);
    std::memcpy(view, m_ViewMatrix, sizeof m_ViewMatrix);
    distance = m_CameraDistance;
    planeWidth = m_PlaneWidth;
    planeHeight = m_PlaneHeight;
    return true;
}
