#pragma once
// The suite tables this host offers. Each operation works on the host whose command is running.

#include "sdk/AEGPSuites.h"
#include "sdk/PFSuites.h"

namespace host {

const PF_HandleSuite2* HandleSuiteTable();
const AEGP_UtilitySuite7* AEGPUtilitySuiteTable();
const PF_PixelFormatSuite1* PixelFormatSuiteTable();

} // namespace host
