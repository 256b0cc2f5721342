#pragma once
// The Windows module's handler of kDrawOptionsPanelCommand (platform/windows/OptionsPanelRequest.h).

#include "sdk/Types.h"

PF_Err DrawOptionsPanel(void* extra);
