#pragma once
// A stand-in for the compositing application: loads an effect module and drives its entry point
// the way After Effects or Premiere Pro would, offering the callbacks and suites a module asks for.
// The application id in PF_InData is the only thing that tells the module which host it runs in.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/BundleRef.h"
#include "host/Drawing.h"
#include "host/Frame.h"
#include "host/HandleStore.h"
#include "host/Module.h"
#include "host/ModulePiPL.h"
#include "host/ParamTable.h"
#include "host/SuiteRegistry.h"
#include "host/World.h"
#include "sdk/AEGPSuites.h"
#include "sdk/Commands.h"
#include "sdk/EntryPoint.h"
#include "sdk/Render.h"

namespace host
{

class Host
{
public:
    enum class App
    {
        AfterEffects,
        PremierePro
    };

    struct Registration
    {
        std::string m_Name;
        AEGP_PluginID m_Id;
    };

    // Which pair of commands renders a frame. Auto: the smart pair in After Effects when the module
    // sets SUPPORTS_SMART_RENDER, FRAME_SETUP / RENDER / FRAME_SETDOWN otherwise (always in Premiere Pro).
    enum class Road
    {
        Auto,
        Classic,
        Smart
    };

    struct RenderSettings
    {
        // 8, 16 or 32. With m_HonourModuleDepths the host renders at the deepest depth up to this one
        // that the module declared (as the applications do); without, at this depth whatever it said.
        int m_Bits = 8;
        bool m_HonourModuleDepths = true;
        // Bytes added to every row of the worlds the host makes.
        int m_RowPadding = 0;
        Road m_Road = Road::Auto;
        // Premiere Pro: where the layer starts inside the (downsampled) source world.
        PF_Point m_SourceOrigin{};
        // The rectangle SMART_PRE_RENDER asks for, in layer coordinates; unset asks for the whole
        // input layer. An application asks for less when part of the layer is out of view.
        std::optional<PF_LRect> m_SmartRequest;
    };

    // The composition's camera as the PF interface suite hands it to an effect.
    struct Camera
    {
        // Row-major, as the host gives it.
        A_Matrix4 m_Matrix{};
        A_FpLong m_Distance = 0;
        A_short m_PlaneWidth = 0;
        A_short m_PlaneHeight = 0;
    };

    // The composition (After Effects) or sequence (Premiere Pro) the effect's layer sits in, as the
    // layer, comp, item and sequence-info suites report it. A size of 0 means the input layer's.
    struct Composition
    {
        A_long m_Width = 0;
        A_long m_Height = 0;
        A_Ratio m_PixelAspect{1, 1};
        // Without a camera the camera query fails.
        std::optional<Camera> m_Camera;
    };

    // A frame of the effect's own layer that the module asked the host for (the AEGP render suite).
    struct LayerRender
    {
        A_Time m_Time;
        // Served from the frames the host rendered before, without calling the module.
        bool m_Cached;
        PF_Err m_Err;
        // How many layer renders were running when it was asked for (0: by a frame the host rendered
        // for itself).
        int m_Nesting;
    };

    struct ParamCheckout
    {
        PF_ParamIndex m_Index;
        A_long m_Time;
        A_long m_TimeStep;
        A_u_long m_TimeScale;
        PF_Err m_Err;
    };

    // A change the module made to the host's parameters: a UI update through the param utils suite
    // (UPDATE_PARAMS_UI and others) or a value it flagged changed (USER_CHANGED_PARAM, EVENT).
    struct ParamChange
    {
        enum class Kind
        {
            UI,
            Value
        };
        PF_Cmd m_Command;
        PF_ParamIndex m_Index;
        Kind m_Kind;
        // The parameter as it is after the change.
        PF_ParamUIFlags m_UIFlags;
        std::string m_Name;
    };

    explicit Host(App app = App::AfterEffects);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the module. Its PiPL is read first (see ModulePiPL): a module without a well-formed one
    // is refused, pipl().error() saying why, and none of its code is loaded. The bundle folder
    // defaults to the one holding Contents/MacOS/<module>, or to the module's own folder when it
    // does not sit in a bundle.
    bool load(const std::string& modulePath);
    // Drives an entry point linked into this program, as if loaded from modulePath (which sets the
    // bundle folder the same way).
    void attach(PF_EntryPointFunc entry, const std::string& modulePath);
    const std::string& loadError() const
    {
        return m_LoadError;
    }
    // The PiPL of the loaded module; not read for an attached entry point. GLOBAL_SETUP fails with
    // PF_Err_INTERNAL_FAILURE when the module's answer disagrees with it (pipl().mismatch()).
    ModulePiPL& pipl()
    {
        return m_PiPL;
    }
    Module& module()
    {
        return m_Module;
    }

    App app() const
    {
        return m_App;
    }
    bool isPremiere() const
    {
        return m_App == App::PremierePro;
    }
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
    PF_InData& inData()
    {
        return m_InData;
    }
    // What the last command that returned saw and answered.
    const PF_InData& lastInData() const
    {
        return m_LastIn;
    }
    const PF_OutData& lastOutData() const
    {
        return m_LastOut;
    }

    // What the module gave the host.
    PF_Handle globalData() const
    {
        return m_GlobalData;
    }
    PF_Handle sequenceData() const
    {
        return m_SequenceData;
    }
    void setSequenceData(PF_Handle handle)
    {
        m_SequenceData = handle;
    }
    PF_Handle flatData() const
    {
        return m_FlatData;
    }
    PF_Handle frameData() const
    {
        return m_FrameData;
    }
    void setFrameData(PF_Handle handle)
    {
        m_FrameData = handle;
    }
    A_u_long version() const
    {
        return m_Version;
    }
    PF_OutFlags outFlags() const
    {
        return m_OutFlags;
    }
    PF_OutFlags2 outFlags2() const
    {
        return m_OutFlags2;
    }
    A_long numParams() const
    {
        return m_NumParams;
    }
    const std::string& aboutText() const
    {
        return m_AboutText;
    }
    // Return messages the module asked the host to show.
    const std::vector<std::string>& messages() const
    {
        return m_Messages;
    }
    const std::vector<PF_Cmd>& commandsSent() const
    {
        return m_CommandsSent;
    }
    // Errors the effect met (script, shader, content) as the module reported them through the
    // stand-in's error report suite; 0 for a module that reported none.
    int effectErrors() const
    {
        return m_EffectErrors;
    }
    void noteEffectErrors(int errors)
    {
        m_EffectErrors += errors;
    }
    // An error line the module told for the effect's author (version 2 of the error report suite).
    // It goes to the hook when one is set, else to standard error as it is.
    void tellEffectError(const std::string& line);
    void setEffectErrorHook(std::function<void(const std::string& line)> hook)
    {
        m_EffectErrorHook = std::move(hook);
    }

    int escapedExceptions() const
    {
        return m_EscapedExceptions;
    }

    // Parameters: index 0 is the input layer, the rest are those the module added. Values, keys and
    // layer sources are set here (see ParamTable).
    ParamTable& params()
    {
        return m_Params;
    }
    // The input layer's source at full resolution (parameter 0 at all times). A source must not
    // change once handed over (the host keeps what it made of it): hand over a new world instead.
    void setInput(std::shared_ptr<const World> source)
    {
        m_Params.setLayer(0, std::move(source));
    }

    // --- Frames -------------------------------------------------------------------------------
    RenderSettings& renderSettings()
    {
        return m_Render;
    }
    Composition& composition()
    {
        return m_Comp;
    }
    // The road Auto resolves to for the module as it set itself up.
    Road road() const;
    // The depth a frame asked at `bits` is rendered at (see RenderSettings::m_HonourModuleDepths).
    int renderBits(int bits) const;

    // Renders one frame of the input layer at inData()'s time, downsampling and pixel aspect, in
    // the order and with the commands this host uses. Stops at the first error, which is returned
    // and kept in frame.m_Err; FRAME_SETDOWN is sent whenever FRAME_SETUP was.
    PF_Err renderFrame(Frame& frame);
    // The steps of renderFrame, for tests that drive a road themselves. Each prepares the frame's
    // input first when it has none yet; render() and smartRender() make the output world when the
    // frame has none, from the answer of frameSetup() or smartPreRender().
    PF_Err frameSetup(Frame& frame);
    PF_Err render(Frame& frame);
    PF_Err frameSetdown(Frame& frame);
    PF_Err smartPreRender(Frame& frame);
    PF_Err smartRender(Frame& frame);

    // --- Parameter commands and what the module did with them ----------------------------------
    // USER_CHANGED_PARAM for one host index; values the module flags changed are taken over.
    PF_Err userChangedParam(PF_ParamIndex index);
    const std::vector<ParamChange>& paramChanges() const
    {
        return m_ParamChanges;
    }
    void clearParamChanges()
    {
        m_ParamChanges.clear();
    }
    // One line per change, e.g. `UPDATE_PARAMS_UI #2 "Tint Colour" disabled`.
    std::string describeParamChanges() const;
    const std::vector<ParamCheckout>& paramCheckouts() const
    {
        return m_ParamCheckouts;
    }
    void clearParamCheckouts()
    {
        m_ParamCheckouts.clear();
    }
    // Check-outs not checked in again.
    int openParamCheckouts() const
    {
        return m_OpenCheckouts;
    }
    // The label the module gave its Options button (the effect UI suite); empty when none.
    const std::string& optionsButtonName() const
    {
        return m_OptionsButtonName;
    }

    // --- The effect's own layer, rendered for the module -----------------------------------------
    // A frame the module asks for is rendered as the host renders any frame: the module's entry point
    // is called again, on the same thread and for the same instance, at the asked time, while the
    // asking command is still running. Frames rendered that way are kept and served again while the
    // time, the parameter values at that time, the instance and the render settings are the same;
    // changing a parameter (pressing "Purge" changes "PurgeId") makes the host render anew.
    const std::vector<LayerRender>& layerRenders() const
    {
        return m_LayerRenders;
    }
    void clearLayerRenders()
    {
        m_LayerRenders.clear();
    }
    std::size_t cachedLayerFrames() const
    {
        return m_LayerCache.size();
    }
    void clearLayerCache()
    {
        m_LayerCache.clear();
    }
    // Keeps a frame the host rendered for itself at inData()'s time, as a layer frame rendered then
    // would be kept, so that a later frame asking for it is served without the module.
    void keepFrame(const Frame& frame);
    // How many times the host converted a layer source into the worlds a frame sees (its depth,
    // order and downsampling); the same source in the same terms is converted once.
    std::size_t layerConversions() const
    {
        return m_Conversions;
    }
    // Render options not disposed of and layer frames not checked in.
    int openRenderOptions() const
    {
        return m_OpenRenderOptions;
    }
    int openLayerFrames() const
    {
        return m_OpenLayerFrames;
    }
    // Runs after each layer frame the module asks for, before the frame is handed over: what an
    // application may do meanwhile, such as make a GL context of its own current.
    void setLayerRenderHook(std::function<void()> hook)
    {
        m_LayerRenderHook = std::move(hook);
    }
    // What the module reported through the progress callback, (current, total) in order.
    const std::vector<std::pair<A_long, A_long>>& progressReports() const
    {
        return m_Progress;
    }
    void clearProgressReports()
    {
        m_Progress.clear();
    }
    // The composition times the module asked the camera for.
    const std::vector<A_Time>& cameraQueries() const
    {
        return m_CameraQueries;
    }

    // --- Custom UI in the effect controls window -------------------------------------------------
    // EVENT with the parameters at the current time (layers are not rendered for events, so layer
    // parameters show none); values the module flags changed are taken over.
    PF_Err event(PF_EventExtra& extra);
    // The context events in the effect controls window carry; its drawing reference (the custom UI
    // suite) draws into drawing().
    PF_ContextH effectWindow()
    {
        return &m_EffectWindow;
    }
    Drawing& drawing()
    {
        return m_Drawing;
    }
    // What the module passed the plug-in helper suite's click operation, in order.
    const std::vector<A_long>& clickModes() const
    {
        return m_ClickModes;
    }
    void noteClickMode(A_long mode)
    {
        m_ClickModes.push_back(mode);
    }

    // --- Failure switches ----------------------------------------------------------------------
    // Takes an offered suite away, or offers it again.
    void setSuiteMissing(const std::string& name, A_long version, bool missing = true);
    // Makes a callback or suite operation, named as in the sdk's tables ("checkout_param",
    // "checkout_layer", "checkout_layer_pixels", "checkout_output", "copy", "fill",
    // "GetLayerParentComp", "UpdateParamUI", ...), fail with err; PF_Err_NONE lets it work again.
    void setCallError(const std::string& name, PF_Err err);
    PF_Err callError(const char* name) const;
    const PF_CustomUIInfo* customUI() const
    {
        return m_HasCustomUI ? &m_CustomUI : nullptr;
    }
    const std::vector<Registration>& registrations() const
    {
        return m_Registrations;
    }
    const std::vector<PF_PixelFormat>& supportedPixelFormats() const
    {
        return m_PixelFormats;
    }

    HandleStore& handles()
    {
        return m_Handles;
    }
    SuiteRegistry& suites()
    {
        return m_Suites;
    }
    const SuiteRegistry& suites() const
    {
        return m_Suites;
    }

    const std::string& bundlePath() const
    {
        return m_BundlePath;
    }
    void setBundlePath(const std::string& path)
    {
        m_BundlePath = path;
    }
    // Lets tests take the module down its resource-path road.
    void setOffersBundleRef(bool offers)
    {
        m_OffersBundleRef = offers;
    }

    // The host whose command is running on the calling thread (null between commands); callbacks
    // and suites act on it.
    static Host* Current();
    // The current host when effect_ref is its effect reference, null otherwise.
    static Host* FromRef(PF_ProgPtr effect_ref);
    // The current host when the named operation is not made to fail (setCallError); otherwise null,
    // with err saying why (PF_Err_BAD_CALLBACK_PARAM between commands).
    static Host* Serving(const char* operation, PF_Err& err);
    PF_ProgPtr effectRef();

    // Services behind the callbacks and suites.
    PF_Err platformData(PF_PlatDataID which, void* data);
    PF_Err addParam(PF_ParamIndex index, const PF_ParamDef* def);
    PF_Err checkoutParam(PF_ParamIndex index, A_long time, A_long timeStep, A_u_long timeScale, PF_ParamDef* param);
    PF_Err checkinParam(PF_ParamDef* param);
    PF_Err registerUI(const PF_CustomUIInfo* info);
    PF_Err updateParamUI(PF_ParamIndex index, const PF_ParamDef* def);
    void setOptionsButtonName(const char* name)
    {
        m_OptionsButtonName = name ? name : "";
    }
    PF_Err checkoutLayer(PF_ParamIndex index, A_long id, const PF_RenderRequest* request, A_long time, A_long timeStep,
                         A_u_long timeScale, PF_CheckoutResult* result);
    PF_Err checkoutLayerPixels(A_long id, PF_EffectWorld** pixels);
    PF_Err checkinLayerPixels(A_long id);
    PF_Err checkoutOutput(PF_EffectWorld** output);
    // The layer world of a parameter at a time as the frame being rendered sees it (its depth,
    // order and downsampling); null when the parameter shows no layer. It lives as long as `frame`.
    World* layerWorld(Frame& frame, PF_ParamIndex index, A_long time, A_u_long timeScale);
    // The frame being rendered (null between frames).
    Frame* currentFrame()
    {
        return m_Frames.empty() ? nullptr : m_Frames.back();
    }
    // The composition as the suites report it (sizes of 0 filled in from the input layer).
    Composition effectiveComposition() const;
    // Tokens the AEGP suites hand out for the effect's layer, its composition and the item.
    AEGP_LayerH effectLayer()
    {
        return reinterpret_cast<AEGP_LayerH>(&m_LayerToken);
    }
    AEGP_CompH effectComp()
    {
        return reinterpret_cast<AEGP_CompH>(&m_CompToken);
    }
    AEGP_ItemH effectItem()
    {
        return reinterpret_cast<AEGP_ItemH>(&m_ItemToken);
    }
    AEGP_PluginID registerPlugin(const char* name);
    PF_Err reportProgress(A_long current, A_long total);
    PF_Err effectCamera(const A_Time* compTime, A_Matrix4* matrix, A_FpLong* distance, A_short* planeWidth,
                        A_short* planeHeight);
    // The layer render suites' operations; handles are the host's and live until the outermost
    // command returns.
    PF_Err newLayerRenderOptions(AEGP_PluginID plugin, AEGP_LayerH layer, AEGP_LayerRenderOptionsH* options);
    PF_Err setLayerRenderTime(AEGP_LayerRenderOptionsH options, A_Time time);
    PF_Err disposeLayerRenderOptions(AEGP_LayerRenderOptionsH options);
    PF_Err renderLayerFrame(AEGP_LayerRenderOptionsH options, AEGP_FrameReceiptH* receipt);
    PF_Err checkinLayerFrame(AEGP_FrameReceiptH receipt);
    PF_Err layerFrameWorld(AEGP_FrameReceiptH receipt, AEGP_WorldH* world);
    PF_Err fillOutEffectWorld(AEGP_WorldH world, PF_EffectWorld* effectWorld);
    void addSupportedPixelFormat(PF_PixelFormat format)
    {
        m_PixelFormats.push_back(format);
    }
    void clearSupportedPixelFormats()
    {
        m_PixelFormats.clear();
    }

private:
    class CommandScope;
    class FrameScope;

    void offerSuites();
    void offer(const char* name, A_long version, const void* table);
    void resetParams();
    void takeAnswer(PF_Cmd cmd, const PF_InData& in, const PF_OutData& out);
    std::vector<PF_ParamDef*> paramArray();
    // Sends a command whose PF_OutData starts with the given output size.
    PF_Err send(PF_Cmd cmd, PF_ParamDef** params, PF_LayerDef* output, void* extra, A_long outWidth, A_long outHeight);
    void prepareFrame(Frame& frame);
    // The parameters at the frame's time, parameter 0 being the frame's input world.
    std::vector<PF_ParamDef> frameParams(Frame& frame);
    void takeChangedValues(PF_Cmd cmd, std::vector<PF_ParamDef>& copies);
    // A definition of the table as the module gets it at the current downsample (see FramePoints).
    PF_ParamDef pointsInFrame(const PF_ParamDef& def) const;
    // The effect's layer at a time: from the cache, or rendered through the module.
    PF_Err effectLayerAt(A_Time time, const World** world);
    std::string layerCacheKey(A_Time time) const;

    struct RenderOptions
    {
        AEGP_PluginID m_Plugin;
        A_Time m_Time;
        bool m_Live;
    };
    struct LayerFrame
    {
        const World* m_World;
        bool m_Live;
    };
    RenderOptions* findRenderOptions(AEGP_LayerRenderOptionsH handle);
    LayerFrame* findLayerFrame(AEGP_FrameReceiptH handle);

    App m_App;
    Module m_Module;
    ModulePiPL m_PiPL;
    std::string m_LoadError;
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
    // Working handles that a set-up again replaced while they still named an instance: ended with
    // the host, like the current one.
    std::vector<PF_Handle> m_ReplacedSequenceData;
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
    int m_EffectErrors = 0;

    ParamTable m_Params;
    RenderSettings m_Render;
    Composition m_Comp;
    std::vector<Frame*> m_Frames;
    std::vector<ParamChange> m_ParamChanges;
    std::vector<ParamCheckout> m_ParamCheckouts;
    int m_OpenCheckouts = 0;
    // Worlds handed out by parameter check-outs outside a frame, until checked in.
    std::deque<World> m_LooseWorlds;
    std::string m_OptionsButtonName;
    std::map<std::pair<std::string, A_long>, const void*> m_Offered;
    std::map<std::string, PF_Err> m_CallErrors;
    char m_LayerToken = 0;
    char m_CompToken = 0;
    char m_ItemToken = 0;
    PF_CustomUIInfo m_CustomUI{};
    bool m_HasCustomUI = false;
    std::vector<Registration> m_Registrations;
    std::vector<PF_PixelFormat> m_PixelFormats;

    std::map<std::string, World> m_LayerCache;
    // Layer sources as the last frames saw them (downsampled, in their depth, order and padding):
    // the host converts a source once, not for every command and check-out that shows it.
    struct ConvertedLayer
    {
        std::shared_ptr<const World> m_Source;
        PF_RationalScale m_DownsampleX;
        PF_RationalScale m_DownsampleY;
        int m_Bits;
        PixelOrder m_Order;
        int m_RowPadding;
        World m_World;
    };
    const World& convertedLayer(const std::shared_ptr<const World>& source, int bits, PixelOrder order);
    std::deque<ConvertedLayer> m_Converted;
    std::size_t m_Conversions = 0;
    std::vector<LayerRender> m_LayerRenders;
    int m_LayerNesting = 0;
    std::deque<RenderOptions> m_RenderOptions;
    std::deque<LayerFrame> m_LayerFrames;
    int m_OpenRenderOptions = 0;
    int m_OpenLayerFrames = 0;
    std::function<void()> m_LayerRenderHook;
    std::function<void(const std::string&)> m_EffectErrorHook;
    PF_Context m_EffectWindow{PF_Window_EFFECT, this};
    Drawing m_Drawing;
    std::vector<A_long> m_ClickModes;
    std::vector<std::pair<A_long, A_long>> m_Progress;
    std::vector<A_Time> m_CameraQueries;
};

} // namespace host
