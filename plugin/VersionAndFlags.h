#pragma once
// How the configuration's numbers become what GLOBAL_SETUP answers. The build derives the PiPL's
// version and flags from the same configuration through these same definitions, so the PiPL and
// the module's answer cannot drift apart.

#include <cstdint>

#include "sdk/OutData.h"

// PF_OutFlag_KEEP_RESOURCE_OPEN | PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_CUSTOM_UI |
// PF_OutFlag_SEND_UPDATE_PARAMS_UI: whatever the configuration says.
constexpr PF_OutFlags kAlwaysOutFlags = 0x04008005;

// The plug-in's own version packing of the configuration's four numbers.
constexpr uint32_t PackedVersion(uint32_t major, uint32_t minor, uint32_t build, uint32_t stage)
{
    return stage << 30 | (build & 0xFFFF) << 14 | (minor & 0xFF) << 6 | (major & 0x3F);
}

// The host's version word (fix-version 0) from the plug-in's own packing.
constexpr A_u_long HostVersion(uint32_t v)
{
    const uint32_t major = v & 0x3F;
    const uint32_t minor = (v >> 6) & 0xFF;
    const uint32_t build = (v >> 14) & 0xFFFF;
    const uint32_t stage = v >> 30;
    return (build & 0x1FF) | (stage & 3) << 9 | (minor & 0xF) << 15 | (major & 7) << 19 | ((major >> 3) & 7) << 26;
}
