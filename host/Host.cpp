#include "host/Host.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/Callbacks.h"
#include "host/HostSuites.h"
#include "sdk/OutData.h"

namespace host
{

namespace
{

// Per thread: hosts on different threads each serve their own module's callbacks, and a command
// nests only within the thread that runs it.
thread_local Host* s_Current = nullptr;

// Nothing in this host's own API is newer; modules test the number against their own thresholds.
constexpr PF_SpecVersion kDefaultApiVersion = {13, 28};

std::string BundleFolderOf(const std::string& modulePath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path = fs::absolute(modulePath, error).lexically_normal();
    fs::path folder = path.parent_path();
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents")
        return folder.parent_path().parent_path().string();
    return folder.string();
}

std::string BoundedText(const char* text, std::size_t capacity)
{
    return std::string(text, strnlen(text, capacity));
}

} // namespace

// Makes a host current for one command; commands nest when a module re-enters the host.
class Host::CommandScope
{
public:
    CommandScope(Host* host, PF_Cmd cmd) : m_Host(host), m_Previous(s_Current)
    {
        s_Current = host;
        host->m_Running.push_back(cmd);
    }
    ~CommandScope()
    {
        m_Host->m_Running.pop_back();
        // What check-outs handed out outside a frame, and the handles of the layer render suites, are
        // only good for the command they were made in.
        if (m_Host->m_Running.empty())
        {
            m_Host->m_LooseWorlds.clear();
            m_Host->m_RenderOptions.clear();
            m_Host->m_LayerFrames.clear();
        }
        s_Current = m_Previous;
    }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    Host* m_Host;
    Host* m_Previous;
};

Host::Host(App app) : m_App(app)
{
    m_InData.version = kDefaultApiVersion;
    m_InData.time_step = 1;
    m_InData.time_scale = 25;
    m_InData.downsample_x = {1, 1};
    m_InData.downsample_y = {1, 1};
    m_InData.pixel_aspect_ratio = {1, 1};
    offerSuites();
    resetParams();
}

Host::~Host()
{
    // An instance still open is ended as an application ends it when it closes a project, so that
    // the module frees what the instance's handle holds before the handle goes with the store.
    if (m_Module.isLoaded() && m_Running.empty())
    {
        PF_Handle const current = m_SequenceData;
        for (PF_Handle replaced : m_ReplacedSequenceData)
            if (replaced != current && m_Handles.contains(replaced))
            {
                m_SequenceData = replaced;
                sequenceSetdown();
            }
        m_SequenceData = current;
        if (m_SequenceData)
            sequenceSetdown();
    }
    // The module's code goes away before the handles and the bundle it was given.
    m_Module.unload();
}

void Host::offer(const char* name, A_long version, const void* table)
{
    m_Offered[{name, version}] = table;
    m_Suites.add(name, version, table);
}

void Host::offerSuites()
{
    offer(kPFHandleSuite, kPFHandleSuiteVersion2, HandleSuiteTable());
    offer(kPFPixelDataSuite, kPFPixelDataSuiteVersion1, PixelDataSuiteTable());
    offer(kPFColorParamSuite, kPFColorParamSuiteVersion1, ColorParamSuiteTable());
    for (A_long version : {kPFParamUtilsSuiteVersion1, kPFParamUtilsSuiteVersion2, kPFParamUtilsSuiteVersion3})
        offer(kPFParamUtilsSuite, version, ParamUtilsSuiteTable());
    offer(kPFEffectUISuite, kPFEffectUISuiteVersion1, EffectUISuiteTable());
    offer(kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, EffectCustomUISuiteTable());
    offer(kPFPluginHelperSuite2, kPFPluginHelperSuite2Version2, PluginHelperSuiteTable());
    offer(kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuiteVersion1, DrawbotDrawSuiteTable());
    offer(kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuiteVersion1, DrawbotSupplierSuiteTable());
    offer(kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuiteVersion2, DrawbotSurfaceSuiteTable());
    offer(kDRAWBOT_PathSuite, kDRAWBOT_PathSuiteVersion1, DrawbotPathSuiteTable());
    offer(kQxErrorReportSuite, kQxErrorReportSuiteVersion1, ErrorReportSuiteTable());
    offer(kQxErrorReportSuite, kQxErrorReportSuiteVersion2, ErrorReportSuite2Table());
    if (isPremiere())
    {
        offer(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, PixelFormatSuiteTable());
        offer(kPFUtilitySuite, kPFUtilitySuiteVersion3, PFUtilitySuiteTable());
        offer(kPrSequenceInfoSuite, kPrSequenceInfoSuiteVersion2, SequenceInfoSuiteTable());
    }
    else
    {
        offer(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7, AEGPUtilitySuiteTable());
        offer(kPFWorldSuite, kPFWorldSuiteVersion2, WorldSuiteTable());
        offer(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, PFInterfaceSuiteTable());
        offer(kAEGPLayerSuite, kAEGPLayerSuiteVersion11, LayerSuiteTable());
        offer(kAEGPCompSuite, kAEGPCompSuiteVersion9, CompSuiteTable());
        offer(kAEGPItemSuite, kAEGPItemSuiteVersion10, ItemSuiteTable());
        offer(kAEGPEffectSuite, kAEGPEffectSuiteVersion3, EffectSuiteTable());
        offer(kAEGPLayerRenderOptionsSuite, kAEGPLayerRenderOptionsSuiteVersion2, LayerRenderOptionsSuiteTable());
        offer(kAEGPRenderSuite, kAEGPRenderSuiteVersion8, RenderSuiteTable());
        offer(kAEGPWorldSuite, kAEGPWorldSuiteVersion3, AEGPWorldSuiteTable());
    }
}

void Host::setSuiteMissing(const std::string& name, A_long version, bool missing)
{
    auto it = m_Offered.find({name, version});
    if (missing)
        m_Suites.remove(name, version);
    else if (it != m_Offered.end())
        m_Suites.add(name, version, it->second);
}

void Host::resetParams()
{
    // The input layer's source belongs to the project, not to the module's parameters.
    std::shared_ptr<const World> input = m_Params.layerAt(0, 0, 0);
    m_Params.reset();
    m_Params.setLayer(0, std::move(input));
}

A_long Host::applicationId() const
{
    return isPremiere() ? PF_APPL_ID_PREMIERE_PRO : PF_APPL_ID_AFTER_EFFECTS;
}

bool Host::load(const std::string& modulePath)
{
    m_Bundle.reset();
    m_GlobalSetupDone = false;
    m_Module.unload();
    m_PiPL.reset();
    m_LoadError.clear();
    std::error_code error;
    if (!std::filesystem::is_regular_file(modulePath, error))
    {
        m_LoadError = "no such file";
        return false;
    }
    // What the module is and which function to call come from its PiPL, before any of its code runs.
    if (!m_PiPL.read(modulePath))
    {
        m_LoadError = m_PiPL.error();
        return false;
    }
    if (!m_Module.load(modulePath, m_PiPL.entryPoint()))
    {
        m_LoadError = m_Module.error();
        return false;
    }
    m_BundlePath = BundleFolderOf(modulePath);
    return true;
}

void Host::attach(PF_EntryPointFunc entry, const std::string& modulePath)
{
    m_Bundle.reset();
    m_GlobalSetupDone = false;
    m_PiPL.reset();
    m_LoadError.clear();
    m_Module.attach(entry, modulePath);
    m_BundlePath = BundleFolderOf(modulePath);
}

void Host::tellEffectError(const std::string& line)
{
    if (m_EffectErrorHook)
    {
        m_EffectErrorHook(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

Host* Host::Current()
{
    return s_Current;
}

Host* Host::FromRef(PF_ProgPtr effect_ref)
{
    Host* current = s_Current;
    return current && effect_ref == current->effectRef() ? current : nullptr;
}

Host* Host::Serving(const char* operation, PF_Err& err)
{
    Host* host = s_Current;
    err = host ? host->callError(operation) : PF_Err_BAD_CALLBACK_PARAM;
    return err == PF_Err_NONE ? host : nullptr;
}

PF_ProgPtr Host::effectRef()
{
    return reinterpret_cast<PF_ProgPtr>(this);
}

std::vector<PF_ParamDef*> Host::paramArray()
{
    std::vector<PF_ParamDef*> array;
    for (PF_ParamDef& def : m_Params.defs())
        array.push_back(&def);
    return array;
}

PF_Err Host::command(PF_Cmd cmd, PF_ParamDef** params, PF_LayerDef* output, void* extra)
{
    return send(cmd, params, output, extra, m_InData.width, m_InData.height);
}

PF_Err Host::send(PF_Cmd cmd, PF_ParamDef** params, PF_LayerDef* output, void* extra, A_long outWidth, A_long outHeight)
{
    if (!m_Module.isLoaded())
        return PF_Err_BAD_CALLBACK_PARAM;

    PF_InData in = m_InData;
    in.inter = InteractCallbacks();
    in.utils = UtilCallbacks();
    in.effect_ref = effectRef();
    in.appl_id = applicationId();
    in.global_data = m_GlobalData;
    in.sequence_data = cmd == PF_Cmd_SEQUENCE_RESETUP && m_FlatData ? m_FlatData : m_SequenceData;
    in.frame_data = m_FrameData;
    in.basic_suite = SuiteRegistry::BasicSuite();

    PF_OutData out{};
    out.global_data = m_GlobalData;
    out.sequence_data = in.sequence_data;
    out.frame_data = m_FrameData;
    out.width = outWidth;
    out.height = outHeight;

    m_CommandsSent.push_back(cmd);
    PF_Err err;
    {
        CommandScope scope(this, cmd);
        try
        {
            err = m_Module.entry()(cmd, &in, &out, params, output, extra);
        }
        catch (...)
        {
            // A module must not let exceptions reach its host; count it so tests can tell.
            ++m_EscapedExceptions;
            err = PF_Err_UNKNOWN_EXCEPTION;
        }
    }
    takeAnswer(cmd, in, out);
    m_LastIn = in;
    m_LastOut = out;
    return err;
}

void Host::takeAnswer(PF_Cmd cmd, const PF_InData& in, const PF_OutData& out)
{
    if (cmd == PF_Cmd_GLOBAL_SETUP)
    {
        m_Version = out.my_version;
        m_OutFlags = out.out_flags;
        m_OutFlags2 = out.out_flags2;
    }
    if (cmd == PF_Cmd_PARAMS_SETUP)
        m_NumParams = out.num_params;
    if (cmd == PF_Cmd_ABOUT)
        m_AboutText = BoundedText(out.return_msg, sizeof(out.return_msg));
    if (out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE)
        m_Messages.push_back(BoundedText(out.return_msg, sizeof(out.return_msg)));

    if (out.global_data != m_GlobalData)
        m_GlobalData = out.global_data;
    if (out.frame_data != m_FrameData)
        m_FrameData = out.frame_data;

    PF_Handle given = cmd == PF_Cmd_SEQUENCE_RESETUP && m_FlatData ? m_FlatData : m_SequenceData;
    if (cmd == PF_Cmd_SEQUENCE_FLATTEN)
    {
        // The flattened form is what a saved project keeps; the instance goes on with its own data.
        if (out.sequence_data != given)
        {
            if (m_FlatData && m_FlatData != m_SequenceData)
                m_Handles.dispose(m_FlatData);
            m_FlatData = out.sequence_data;
        }
        return;
    }
    if (cmd == PF_Cmd_SEQUENCE_RESETUP && out.sequence_data != m_SequenceData && m_SequenceData &&
        m_Handles.contains(m_SequenceData))
        m_ReplacedSequenceData.push_back(m_SequenceData);
    if (out.sequence_data != given)
        m_SequenceData = out.sequence_data;
    else if (in.sequence_data != given)
        // The module released the handle it was given. A new handle of its own may have been made at
        // the very address the released one had; then that is the answer.
        m_SequenceData = m_Handles.contains(given) ? given : in.sequence_data;
    if (cmd == PF_Cmd_SEQUENCE_RESETUP && m_FlatData && m_SequenceData != m_FlatData)
    {
        // The host's copy of the saved data has served its purpose.
        m_Handles.dispose(m_FlatData);
        m_FlatData = nullptr;
    }
}

PF_Err Host::about()
{
    return command(PF_Cmd_ABOUT);
}

PF_Err Host::globalSetup()
{
    PF_Err err = command(PF_Cmd_GLOBAL_SETUP);
    if (err == PF_Err_NONE && !m_PiPL.checkAnswer(m_Version, m_OutFlags, m_OutFlags2, isPremiere()))
        err = PF_Err_INTERNAL_FAILURE;
    m_GlobalSetupDone = err == PF_Err_NONE;
    return err;
}

PF_Err Host::paramsSetup()
{
    resetParams();
    m_LayerCache.clear();
    m_HasCustomUI = false;
    return command(PF_Cmd_PARAMS_SETUP);
}

// Frames of the effect's layer belong to the instance that rendered them.
PF_Err Host::sequenceSetup()
{
    m_LayerCache.clear();
    return command(PF_Cmd_SEQUENCE_SETUP);
}
PF_Err Host::sequenceResetup()
{
    m_LayerCache.clear();
    return command(PF_Cmd_SEQUENCE_RESETUP);
}
PF_Err Host::sequenceFlatten()
{
    return command(PF_Cmd_SEQUENCE_FLATTEN);
}
PF_Err Host::sequenceSetdown()
{
    m_LayerCache.clear();
    return command(PF_Cmd_SEQUENCE_SETDOWN);
}

PF_Err Host::globalSetdown()
{
    PF_Err err = command(PF_Cmd_GLOBAL_SETDOWN);
    m_GlobalSetupDone = false;
    return err;
}

PF_Err Host::open()
{
    PF_Err err = PF_Err_NONE;
    if (!m_GlobalSetupDone && (err = globalSetup()) != PF_Err_NONE)
        return err;
    if ((err = paramsSetup()) != PF_Err_NONE)
        return err;
    if ((err = sequenceSetup()) != PF_Err_NONE)
        return err;
    if (m_OutFlags & PF_OutFlag_SEND_UPDATE_PARAMS_UI)
        err = updateParamsUI();
    return err;
}

PF_Err Host::close()
{
    PF_Err err = PF_Err_NONE;
    if (m_SequenceData)
        err = sequenceSetdown();
    PF_Err setdown = globalSetdown();
    return err != PF_Err_NONE ? err : setdown;
}

PF_Err Host::platformData(PF_PlatDataID which, void* data)
{
    if (!data)
        return PF_Err_BAD_CALLBACK_PARAM;
    switch (which)
    {
    case PF_PlatData_RES_FILE_PATH:
        // Never more than the caller's buffer holds; a path that does not fit is not given at all.
        if (m_BundlePath.size() + 1 > static_cast<std::size_t>(PF_PLATFORM_PATH_BYTES))
            return PF_Err_BAD_CALLBACK_PARAM;
        std::memcpy(data, m_BundlePath.c_str(), m_BundlePath.size() + 1);
        return PF_Err_NONE;
    case PF_PlatData_BUNDLE_REF:
    {
        void* bundle = m_OffersBundleRef ? m_Bundle.get(m_BundlePath) : nullptr;
        *static_cast<void**>(data) = bundle;
        return bundle ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
    }
    case PF_PlatData_LIBRARY_REF: *static_cast<void**>(data) = m_Module.nativeHandle(); return PF_Err_NONE;
    default: return PF_Err_BAD_CALLBACK_PARAM;
    }
}

PF_Err Host::addParam(PF_ParamIndex index, const PF_ParamDef* def)
{
    // Parameters are appended, and only while the module sets them up.
    if (!def || index != -1 || m_Running.empty() || m_Running.back() != PF_Cmd_PARAMS_SETUP)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (PF_Err err = callError("add_param"))
        return err;
    m_Params.add(*def);
    return PF_Err_NONE;
}

PF_Err Host::registerUI(const PF_CustomUIInfo* info)
{
    if (!info)
        return PF_Err_BAD_CALLBACK_PARAM;
    m_CustomUI = *info;
    m_HasCustomUI = true;
    return PF_Err_NONE;
}

AEGP_PluginID Host::registerPlugin(const char* name)
{
    // Ids start at 1 so that a module's zeroed id field never looks registered.
    AEGP_PluginID id = static_cast<AEGP_PluginID>(m_Registrations.size()) + 1;
    m_Registrations.push_back({name, id});
    return id;
}

} // namespace host
