// A tiny effect module for testing the host stand-in: it notes every command it receives and
// uses the host's callbacks and suites the way an effect does, so tests can check the host's side.

#include <cstring>
#include <string>

#include "platform/mac/CoreFoundation.h"
#include "sdk/Effect.h"

namespace {

std::string s_Record;

void Note(const std::string& text) {
  s_Record += text;
  s_Record += ';';
}

bool IsPremiere(const PF_InData* in) { return in->appl_id == PF_APPL_ID_PREMIERE_PRO; }

void NotePlatformData(PF_InData* in) {
  CFBundleRef bundle = nullptr;
  in->utils->get_platform_data(in->effect_ref, PF_PlatData_BUNDLE_REF, &bundle);
  if (bundle) {
    CFURLRef resources = CFBundleCopyResourcesDirectoryURL(bundle);
    char folder[1024] = {};
    CFURLGetFileSystemRepresentation(resources, true, reinterpret_cast<UInt8*>(folder), sizeof(folder));
    CFRelease(resources);
    Note(std::string("resources=") + folder);
    return;
  }
  char path[PF_PLATFORM_PATH_BYTES] = {};
  PF_Err err = in->utils->get_platform_data(in->effect_ref, PF_PlatData_RES_FILE_PATH, path);
  Note("path=" + std::string(path) + ",err=" + std::to_string(err));
}

PF_Err GlobalSetup(PF_InData* in, PF_OutData* out) {
  NotePlatformData(in);
  out->my_version = 0x000C0000;
  out->out_flags = PF_OutFlag_SEND_UPDATE_PARAMS_UI | PF_OutFlag_DEEP_COLOR_AWARE;

  AEGP_SuiteHandler suites(in->basic_suite);
  PF_Handle global = suites.HandleSuite2()->NewHandle(8);
  if (!global)
    return PF_Err_OUT_OF_MEMORY;
  auto* block = static_cast<unsigned char*>(suites.HandleSuite2()->LockHandle(global));
  block[0] = 1;
  PF_Err err = PF_Err_NONE;
  if (!IsPremiere(in)) {
    AEGP_PluginID id = 0;
    err = suites.UtilitySuite7()->RegisterPlugin(nullptr, "FakeAGEP", &id);
    std::memcpy(block + 4, &id, sizeof(id));
  }
  suites.HandleSuite2()->UnlockHandle(global);
  out->global_data = global;

  if (IsPremiere(in)) {
    const PF_PixelFormatSuite1* formats = nullptr;
    if (AEFX_AcquireSuite(in, out, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, nullptr, &formats) ==
        PF_Err_NONE) {
      formats->ClearSupportedPixelFormats(in->effect_ref);
      formats->AddSupportedPixelFormat(in->effect_ref, PF_PixelFormat_BGRA_8u);
      formats->AddSupportedPixelFormat(in->effect_ref, PF_PixelFormat_BGRX_8u);
      AEFX_ReleaseSuite(in, out, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, nullptr);
    }
  }
  return err;
}

PF_Err ParamsSetup(PF_InData* in, PF_OutData* out) {
  PF_ParamDef def{};
  def.param_type = PF_Param_POPUP;
  std::strcpy(def.name, "Mode");
  std::string choices = "One|Two";  // gone when the call returns: the host keeps its own copy
  def.u.popup.choices = choices.c_str();
  def.u.popup.num_choices = 2;
  def.uu.id = 2;
  PF_Err err = in->inter.add_param(in->effect_ref, -1, &def);
  out->num_params = err == PF_Err_NONE ? 2 : 1;
  return err;
}

// The instance's data: a handle of 16 bytes, the first four holding a serial number.
PF_Err NewSequenceData(PF_InData* in, PF_OutData* out, unsigned serial) {
  AEGP_SuiteHandler suites(in->basic_suite);
  PF_Handle handle = suites.HandleSuite2()->NewHandle(16);
  if (!handle)
    return PF_Err_OUT_OF_MEMORY;
  void* block = suites.HandleSuite2()->LockHandle(handle);
  std::memset(block, 0, 16);
  std::memcpy(block, &serial, sizeof(serial));
  suites.HandleSuite2()->UnlockHandle(handle);
  out->sequence_data = handle;
  return PF_Err_NONE;
}

PF_Err SequenceSetdown(PF_InData* in) {
  if (!in->sequence_data)
    return PF_Err_NONE;
  AEGP_SuiteHandler suites(in->basic_suite);
  suites.HandleSuite2()->DisposeHandle(in->sequence_data);
  in->sequence_data = nullptr;
  return PF_Err_NONE;
}

PF_Err Dispatch(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[]) {
  switch (cmd) {
  case PF_Cmd_ABOUT:
    in->utils->ansi.sprintf(out->return_msg, "%s v%d\n", "Fake", 3);
    return PF_Err_NONE;
  case PF_Cmd_GLOBAL_SETUP:
    return GlobalSetup(in, out);
  case PF_Cmd_PARAMS_SETUP:
    return ParamsSetup(in, out);
  case PF_Cmd_SEQUENCE_SETUP:
    SequenceSetdown(in);
    return NewSequenceData(in, out, 1);
  case PF_Cmd_SEQUENCE_FLATTEN:
    return NewSequenceData(in, out, 2);
  case PF_Cmd_SEQUENCE_RESETUP: {
    unsigned given = 0;
    if (in->sequence_data)
      std::memcpy(&given, *in->sequence_data, sizeof(given));
    Note("resetup-from=" + std::to_string(given));
    return NewSequenceData(in, out, 3);
  }
  case PF_Cmd_SEQUENCE_SETDOWN:
    return SequenceSetdown(in);
  case PF_Cmd_UPDATE_PARAMS_UI:
    Note(std::string("ui-param1=") + (params && params[1] ? params[1]->name : "none"));
    return PF_Err_NONE;
  case PF_Cmd_DO_DIALOG: {
    // Through the suite handler a missing suite throws.
    AEGP_SuiteHandler suites(in->basic_suite);
    suites.HandleSuite2();
    return PF_Err_NONE;
  }
  case 16: {
    // Through the acquisition helper it is reported to the user instead.
    const PF_EffectUISuite1* ui = nullptr;
    PF_Err err = AEFX_AcquireSuite(in, out, kPFEffectUISuite, kPFEffectUISuiteVersion1, nullptr, &ui);
    if (err == PF_Err_NONE)
      AEFX_ReleaseSuite(in, out, kPFEffectUISuite, kPFEffectUISuiteVersion1, nullptr);
    return err;
  }
  default:
    return PF_Err_NONE;
  }
}

} // namespace

extern "C" PF_MODULE_EXPORT const char* FakeModuleRecord() { return s_Record.c_str(); }

extern "C" PF_MODULE_EXPORT void FakeModuleReset() { s_Record.clear(); }

PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                      PF_LayerDef*, void*) {
  Note("cmd" + std::to_string(cmd));
  try {
    return Dispatch(cmd, in_data, out_data, params);
  } catch (PF_Err err) {
    return err;
  } catch (...) {
    return PF_Err_UNKNOWN_EXCEPTION;
  }
}
