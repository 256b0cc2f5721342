#pragma once
// The suite tables this host offers. Each operation works on the host whose command is running.

#include "sdk/AEGPSuites.h"
#include "sdk/DrawbotSuites.h"
#include "sdk/ErrorReportSuite.h"
#include "sdk/PFSuites.h"
#include "sdk/SequenceInfoSuite.h"

namespace host
{

const PF_HandleSuite2* HandleSuiteTable();
const AEGP_UtilitySuite7* AEGPUtilitySuiteTable();
const PF_PixelFormatSuite1* PixelFormatSuiteTable();
const PF_WorldSuite2* WorldSuiteTable();
const PF_PixelDataSuite1* PixelDataSuiteTable();
const PF_ColorParamSuite1* ColorParamSuiteTable();
// One table serves versions 1 to 3.
const PF_ParamUtilsSuite* ParamUtilsSuiteTable();
const PF_EffectUISuite1* EffectUISuiteTable();
const AEGP_PFInterfaceSuite1* PFInterfaceSuiteTable();
const AEGP_LayerSuite11* LayerSuiteTable();
const AEGP_CompSuite9* CompSuiteTable();
const AEGP_ItemSuite10* ItemSuiteTable();
const PF_UtilitySuite3* PFUtilitySuiteTable();
const PrSequenceInfoSuite2* SequenceInfoSuiteTable();
// After Effects' render road for the effect's own layer.
const AEGP_EffectSuite3* EffectSuiteTable();
const AEGP_LayerRenderOptionsSuite2* LayerRenderOptionsSuiteTable();
const AEGP_RenderSuite8* RenderSuiteTable();
const AEGP_WorldSuite3* AEGPWorldSuiteTable();
// Custom UI in the effect controls window: its drawing reference, the Drawbot suites that draw into
// it, and the plug-in helper that clicks go through.
const PF_EffectCustomUISuite1* EffectCustomUISuiteTable();
const PF_PluginHelperSuite2* PluginHelperSuiteTable();
const DRAWBOT_DrawbotSuite1* DrawbotDrawSuiteTable();
const DRAWBOT_SupplierSuite1* DrawbotSupplierSuiteTable();
const DRAWBOT_SurfaceSuite2* DrawbotSurfaceSuiteTable();
const DRAWBOT_PathSuite1* DrawbotPathSuiteTable();
// The stand-in's own: where the module says that the effect met errors, and (version 2) what they
// were.
const QxErrorReportSuite1* ErrorReportSuiteTable();
const QxErrorReportSuite2* ErrorReportSuite2Table();

} // namespace host
