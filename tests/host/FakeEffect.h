#pragma once
// The PiPL the fake module's description declares, as the tests build it in memory.

#include "sdk/OutData.h"
#include "sdk/PiPL.h"

// The fake module's PiPL as its description declares it.
inline pipl::Effect FakeEffect()
{
    pipl::Effect e;
    e.m_Kind = pipl::kEffectKind;
    e.m_Name = "Fake";
    e.m_Category = "Test Effects";
    e.m_EntryPoints = {{pipl::kEntryPointMacIntel64, "EntryPointFunc"}, {pipl::kEntryPointMacArm64, "EntryPointFunc"}};
    e.m_PiPLVersion = {2, 0};
    e.m_ApiVersion = {13, 2};
    e.m_Version = 0x000C0000;
    e.m_OutFlags = PF_OutFlag_SEND_UPDATE_PARAMS_UI | PF_OutFlag_DEEP_COLOR_AWARE;
    e.m_OutFlags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;
    e.m_MatchName = "QX Fake";
    e.m_ReservedInfo = 8;
    return e;
}
