#pragma once

#include <cstdint>

// What the plug-in object keeps per effect instance. The host glue holds a pointer to it in the
// instance's sequence handle and hands it back before every instance-bound call.
struct InstanceState
{
    // Index of the instance's Sequence in the resource context.
    uint32_t m_Sequence;
};
