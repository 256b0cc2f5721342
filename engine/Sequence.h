#pragma once

#include "engine/ParametersHolder.h"

#include <cstdint>
#include <vector>

class Context;
class RenderTarget;

// The state of one effect instance: its frame render target, its input and feedback textures (by
// id; they belong to the context's tables), frame time, output extent, origin, downsampling,
// camera and its own copies of the effect parameters.
class Sequence final : public ParametersHolder
{
public:
    // A host image handed to Reset and ResetInputTexture.
    struct Surface
    {
        uint32_t m_Width = 0;
        uint32_t m_Height = 0;
        int64_t m_RowBytes = 0;        // 0: rows follow each other without gaps
        uint32_t m_Bpc = 0;            // 8, 16 or 32
        void const* m_Data = nullptr;  // borrowed
        std::vector<uint8_t> m_Pixels; // used instead of m_Data when not empty
    };

    explicit Sequence(Context* context);

    // Copies the owning context's parameters, replacing earlier copies.
    void Init();
    void Reset(Surface const& frame, double time);
    void ResetInputTexture(Surface const& image, uint32_t slot);

    RenderTarget& GetRenderTarget();
    // The render target when it is usable and still holds the frame that Reset prepared (its size
    // and depth), else null: what the frame is read back from, whatever the script did meanwhile.
    RenderTarget* GetFrameTarget();
    uint32_t GetTextureID(uint32_t slot) const;

    void SetCamera(float const* camera, float const* view, float distance, float planeWidth, float planeHeight);
    bool GetCamera(float* camera, float* view, float& distance, float& planeWidth, float& planeHeight) const;

    Context* m_Context = nullptr;
    uint32_t m_RenderTargets[2] = {0, 0};
    uint32_t m_InputTextures[2] = {0, 0};
    double m_Time = 0.0;
    // The largest side an output may have: a host world's rows, of four 32-bit floats per pixel at
    // the deepest, have a signed 32-bit length in bytes.
    static constexpr uint32_t MaxOutputSide = uint32_t(INT32_MAX) / 16;
    uint32_t m_OutputWidth = 0;
    uint32_t m_OutputHeight = 0;
    int32_t m_InputOriginX = 0;
    int32_t m_InputOriginY = 0;
    uint32_t m_CurrentTarget = 0;
    // The frame that Reset last prepared; the script cannot change these.
    uint32_t m_FrameWidth = 0;
    uint32_t m_FrameHeight = 0;
    uint32_t m_FrameBpc = 0;
    float m_DownsampleX = 0.0f;
    float m_DownsampleY = 0.0f;
    float m_CameraMatrix[16] = {};
    float m_ViewMatrix[16] = {};
    float m_CameraDistance = 0.0f;
    float m_PlaneWidth = 0.0f;
    float m_PlaneHeight = 0.0f;
};
