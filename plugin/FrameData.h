#pragma once

#include <cstdint>

#include "sdk/Types.h"

// Premiere Pro's frame-data handle: the render size frame set-up chose, which Render reads back
// and centres in the output world. After Effects has none.
struct FrameData
{
    uint32_t m_Width;
    uint32_t m_Height;

    // The block of a frame-data handle; null for no handle or a handle without memory.
    static FrameData* Of(PF_Handle handle)
    {
        return handle ? static_cast<FrameData*>(*handle) : nullptr;
    }
};
