#pragma once
// A stand-in for the compositing application: loads an effect module and drives its entry point
// the way After Effects or Premiere Pro would, offering the callbacks and suites a module asks for.
// The application id in PF_InData is the only thing that tells the module which host it runs in.

#include <deque>
#include <string>
#include <vector>

#include "host/BundleRef.h"
#include "host/HandleStore.h"
#include "host/Module.h"
#include "host/SuiteRegistry.h"
#include "sdk/AEGPSuites.h"
#include "sdk/Commands.h"
#include "sdk/EntryPoint.h"

namespace host {

class Host {
public:
  enum class App { AfterEffects, PremierePro };

  struct Registration {
    std::string m_Name;
    AEGP_PluginID m_Id;
  };

  explicit Host(App app = App::AfterEffects);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Loads the module. The bundle folder defaults to the one holding Contents/MacOS/<module>, or
  // to the module's own folder when it does not sit in a bundle.
  bool load(const std::string& modulePath);
  // Drives an entry point linked into this program, as if loaded from modulePath (which sets the
  // bundle folder the same way).
  void attach(PF_EntryPointFunc entry, const std::string& modulePath);
  const std::string& loadError() const { return m_Module.error(); }
  Module& module() { return m_Module; }

  App app() const { return m_App; }
  bool isPremiere() const { return m_App == App::PremierePro; }
  A_long applicationId() const;

  // Sends one command with the host's current state and takes back what the module answers.
  PF_Err command(PF_Cmd cmd, PF_ParamDef** params = nullptr, PF_LayerDef* output = nullptr, void* extra = nullptr);

  PF_Err about();
  PF_Err globalSetup();
  PF_Err paramsSetup();
  PF_Err sequenceSetup();
  // With flattened data from sequenceFlatten, sets the instance up from it (as when a saved
  // project is opened); otherwise from the instance's current data.
  PF_Err sequenceResetup();
  PF_Err sequenceFlatten();
  PF_Err sequenceSetdown();
  PF_Err globalSetdown();
  PF_Err updateParamsUI();

  // Applying the effect to a layer: global set-up once per load, parameters, the instance, and the
  // first UI update when the module asked for them. Stops at the first error.
  PF_Err open();
  // Removing the effect: the instance goes, then the module's global state.
  PF_Err close();

  // The template of the next command's PF_InData: time, sizes, downsampling, API version. The
  // host fills in callbacks, handles, the effect reference and the application id itself.
  PF_InData& inData() { return m_InData; }
  // What the last command that returned saw and answered.
  const PF_InData& lastInData() const { return m_LastIn; }
  const PF_OutData& lastOutData() const { return m_LastOut; }

  // What the module gave the host.
  PF_Handle globalData() const { return m_GlobalData; }
  PF_Handle sequenceData() const { return m_SequenceData; }
  void setSequenceData(PF_Handle handle) { m_SequenceData = handle; }
  PF_Handle flatData() const { return m_FlatData; }
  PF_Handle frameData() const { return m_FrameData; }
  void setFrameData(PF_Handle handle) { m_FrameData = handle; }
  A_u_long version() const { return m_Version; }
  PF_OutFlags outFlags() const { return m_OutFlags; }
  PF_OutFlags2 outFlags2() const { return m_OutFlags2; }
  A_long numParams() const { return m_NumParams; }
  const std::string& aboutText() const { return m_AboutText; }
  // Return messages the module asked the host to show.
  const std::vector<std::string>& messages() const { return m_Messages; }
  const std::vector<PF_Cmd>& commandsSent() const { return m_CommandsSent; }
  int escapedExceptions() const { return m_EscapedExceptions; }

  // Parameters: index 0 is the input layer, the rest are those the module added.
  std::vector<PF_ParamDef>& params() { return m_Params; }
  const PF_CustomUIInfo* customUI() const { return m_HasCustomUI ? &m_CustomUI : nullptr; }
  const std::vector<Registration>& registrations() const { return m_Registrations; }
  const std::vector<PF_PixelFormat>& supportedPixelFormats() const { return m_PixelFormats; }

  HandleStore& handles() { return m_Handles; }
  SuiteRegistry& suites() { return m_Suites; }

  const std::string& bundlePath() const { return m_BundlePath; }
  void setBundlePath(const std::string& path) { m_BundlePath = path; }
  // Lets tests take the module down its resource-path road.
  void setOffersBundleRef(bool offers) { m_OffersBundleRef = offers; }

  // The host whose command is running on this process (null between commands); callbacks and
  // suites act on it.
  static Host* Current();
  // The current host when effect_ref is its effect reference, null otherwise.
  static Host* FromRef(PF_ProgPtr effect_ref);
  PF_ProgPtr effectRef();

  // Services behind the callbacks and suites.
  PF_Err platformData(PF_PlatDataID which, void* data);
  PF_Err addParam(PF_ParamIndex index, const PF_ParamDef* def);
  PF_Err checkoutParam(PF_ParamIndex index, PF_ParamDef* param);
  PF_Err registerUI(const PF_CustomUIInfo* info);
  AEGP_PluginID registerPlugin(const char* name);
  void addSupportedPixelFormat(PF_PixelFormat format) { m_PixelFormats.push_back(format); }
  void clearSupportedPixelFormats() { m_PixelFormats.clear(); }

private:
  class CommandScope;

  void offerSuites();
  void resetParams();
  void takeAnswer(PF_Cmd cmd, const PF_InData& in, const PF_OutData& out);
  std::vector<PF_ParamDef*> paramArray();

  App m_App;
  Module m_Module;
  HandleStore m_Handles;
  SuiteRegistry m_Suites;
  BundleRef m_Bundle;
  std::string m_BundlePath;
  bool m_OffersBundleRef = true;

  PF_InData m_InData{};
  PF_InData m_LastIn{};
  PF_OutData m_LastOut{};
  std::vector<PF_Cmd> m_Running;

  PF_Handle m_GlobalData = nullptr;
  PF_Handle m_SequenceData = nullptr;
  PF_Handle m_FlatData = nullptr;
  PF_Handle m_FrameData = nullptr;
  A_u_long m_Version = 0;
  PF_OutFlags m_OutFlags = 0;
  PF_OutFlags2 m_OutFlags2 = 0;
  A_long m_NumParams = 0;
  bool m_GlobalSetupDone = false;
  std::string m_AboutText;
  std::vector<std::string> m_Messages;
  std::vector<PF_Cmd> m_CommandsSent;
  int m_EscapedExceptions = 0;

  std::vector<PF_ParamDef> m_Params;
  // Owned copies of the texts the module's parameter definitions point at.
  std::deque<std::string> m_ParamTexts;
  PF_CustomUIInfo m_CustomUI{};
  bool m_HasCustomUI = false;
  std::vector<Registration> m_Registrations;
  std::vector<PF_PixelFormat> m_PixelFormats;
};

} // namespace host
