#pragma once
// The callback tables of PF_InData. Each callback works on the host the effect reference names,
// which must be the host whose command is running.

#include "sdk/InData.h"

namespace host
{

PF_UtilCallbacks* UtilCallbacks();
PF_InteractCallbacks InteractCallbacks();

} // namespace host
