#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/Types.h"

struct InstanceState;

// The block of the per-instance sequence handle: 0x2000 bytes, zero when created. The host keeps it
// for the instance and hands it back with every command about that instance; the glue uses it in
// place.
struct SequenceData
{
    uint32_t m_RenderWidth; // last render, when the record flag is set
    uint32_t m_RenderHeight;
    uint32_t m_InputBpc;
    uint32_t m_CompWidth; // composition size and pixel aspect, stored by frame set-up
    uint32_t m_CompHeight;
    uint8_t m_Reserved14[4];
    uint8_t m_Record;  // 1 when renders record their size (instances set up again in After Effects)
    uint8_t m_Resetup; // 1 when the instance was set up again from the host's data
    uint8_t m_Reserved1A[6];
    InstanceState* m_State; // the plug-in object's state of the instance
    float m_CompPixelAspect;
    uint32_t m_FeedbackDepth; // recursion depth of the feedback road

    static constexpr std::size_t HandleSize = 0x2000;

    // The block of a sequence handle; null for no handle or a handle without memory.
    static SequenceData* Of(PF_Handle handle)
    {
        return handle ? static_cast<SequenceData*>(*handle) : nullptr;
    }
};

static_assert(offsetof(SequenceData, m_CompWidth) == 0x0C, "sequence data layout");
static_assert(offsetof(SequenceData, m_Record) == 0x18 && offsetof(SequenceData, m_Resetup) == 0x19,
              "sequence data layout");
static_assert(offsetof(SequenceData, m_State) == 0x20, "sequence data layout");
static_assert(offsetof(SequenceData, m_CompPixelAspect) == 0x28, "sequence data layout");
static_assert(offsetof(SequenceData, m_FeedbackDepth) == 0x2C, "sequence data layout");
static_assert(sizeof(SequenceData) <= SequenceData::HandleSize, "sequence data fits its handle");
