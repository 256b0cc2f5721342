#include "plugin/AEQuorvix2.h"
#include "plugin/KeptByDesign.h"

#include "engine/BlobReader.h"
#include "engine/Config.h"
#include "engine/Context.h"
#include "engine/EffectErrors.h"
#include "engine/OpenGLContext.h"
#include "engine/RenderTarget.h"
#include "engine/Sequence.h"
#include "engine/Texture.h"
#include "engine/Utils.h"
#include "plugin/ErrorOverlay.h"
#include "plugin/FrameLock.h"
#include "plugin/InstanceState.h"
#include "plugin/VersionAndFlags.h"
#include "scripting/Scripting.h"
#include "scripting/VorpScript.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// Every fifth render flips the context (a buffer swap where the context has a window).
constexpr uint32_t kRendersPerFlip = 5;

// The frame a draw works on, for the time bound of its natives' work: the larger of the output and
// the input layer.
uint64_t FramePixels(Sequence& sequence, unsigned width, unsigned height)
{
    uint64_t const output = uint64_t(width) * height;
    Texture const& input = Context::Current().GetResource<Texture>(sequence.m_InputTextures[0]);
    uint64_t const layer = uint64_t(input.m_Width) * input.m_Height;
    return output > layer ? output : layer;
}

} // namespace

IPlugin& GetPlugin(unsigned)
{
    static AEQuorvix2 me;
    return me;
}

AEQuorvix2::AEQuorvix2()
{
    // The resource context is built before the plug-in object so that it is destroyed after it:
    // the plug-in's teardown releases the context through the script host.
    Context::Current();
}

AEQuorvix2::~AEQuorvix2()
{
    m_Config.reset();
    // Releasing the script host frees every GL object the script made. Those names belong to the
    // plug-in's context, so it is made current for that instead of whatever the caller has current.
    std::unique_ptr<OpenGLContext> context = std::move(m_GLContext);
#if !defined(_WIN32)
    // The GL context lives until the process ends: it is destroyed only when the plug-in is
    // released, and this destructor leaves it.
    if (context && m_SetupDone)
        KeptByDesign(context->nativeContext());
#endif
    bool const locked = context && context->makeCurrent() == 0 && context->lockFrame();
    Scripting::getInstance();
    Scripting::releaseInstance();
    if (locked)
    {
        context->releaseFrame();
        context->releaseCurrent();
    }
}

bool AEQuorvix2::releaseForNewContext()
{
    if (!m_SetupDone || !m_GLContext)
        return false;
    {
        FrameLock lock(*this);
        Scripting::getInstance().Release();
    }
    release();
    return true;
}

#if !defined(_WIN32)
// macOS variant; the Windows deliverable's is in platform/windows/GlobalSetup.cpp.
bool AEQuorvix2::globalSetup(void* bundle, unsigned short const* path)
{
    BlobReader::getInstance().init(bundle, const_cast<unsigned short*>(path));
    m_Config.reset(new Config(bundle));
    releaseForNewContext();
    m_GLContext.reset(new OpenGLContext());
    if (m_GLContext->init(true) != 0)
        return false;
    FrameLock lock(*this);
    resetup();
    m_SetupDone = true;
    return true;
}
#endif

bool AEQuorvix2::resetup()
{
    std::string text = Utils::ReadWholeTextFile(L"fx.js");
    if (text.empty())
    {
        EffectErrors::Note();
        EffectErrors::Tell("fx.js: error while loading: the effect's content has no fx.js, or it is empty");
        // An effect that does nothing stands in, so that this one line says it all: no missing setup()
        // or draw() to be told of after it. Its frames are transparent.
        text = "function setup() {}\nfunction draw() {}\n";
    }
    std::string const script = VorpScript(text);
    FrameLock lock(*this);
    // Remembered now, under the lock: some hosts set frames up without it, and the output's size is
    // checked against the driver's largest texture there.
    Texture::LargestSide();
    Scripting& scripting = Scripting::getInstance();
    scripting.Release();
    scripting.Init();
    scripting.Execute(script.c_str());
    m_ScriptLoaded = true;
    if (Sequence* sequence = Context::Current().GetCurrentSequence())
        sequence->Init();
    return true;
}

void AEQuorvix2::release()
{
    if (!m_SetupDone)
        return;
    Scripting::getInstance().Release();
    if (m_GLContext)
        m_GLContext->release();
    m_SetupDone = false;
    m_ScriptLoaded = false;
}

void* AEQuorvix2::initSequenceData()
{
    auto* state = new InstanceState{};
    m_Instance = state;
    state->m_Sequence = Context::Current().CreateSequence();
    return state;
}

void AEQuorvix2::releaseSequenceData(void* state)
{
    if (!state)
        return;
    auto* instance = static_cast<InstanceState*>(state);
    if (instance == m_Instance)
        m_Instance = nullptr;
    Context::Current().ReleaseSequence(instance->m_Sequence);
    delete instance;
}

void AEQuorvix2::setSequenceData(void* state)
{
    m_Instance = static_cast<InstanceState*>(state);
    if (m_Instance)
        Context::Current().m_CurrentSequence = m_Instance->m_Sequence;
}

Sequence* AEQuorvix2::selectInstance()
{
    if (!m_Instance)
        return nullptr;
    Context& context = Context::Current();
    context.m_CurrentSequence = m_Instance->m_Sequence;
    return context.GetCurrentSequence();
}

bool AEQuorvix2::begin(bool)
{
    return true;
}

void AEQuorvix2::preRender(unsigned inputWidth, unsigned inputHeight, unsigned& outputWidth, unsigned& outputHeight)
{
    outputWidth = inputWidth;
    outputHeight = inputHeight;
    Sequence* sequence = selectInstance();
    if (!sequence)
        return;
    sequence->m_OutputWidth = 0;
    sequence->m_OutputHeight = 0;
    if (m_ScriptLoaded)
    {
        char call[64];
        std::snprintf(call, sizeof call, "preRender(%d,%d,%d);", int(inputWidth), int(inputHeight), 1);
        Scripting::getInstance().Execute(call, uint64_t(inputWidth) * inputHeight);
    }
    if (sequence->m_OutputWidth != 0)
        outputWidth = sequence->m_OutputWidth;
    if (sequence->m_OutputHeight != 0)
        outputHeight = sequence->m_OutputHeight;
}

void AEQuorvix2::render(double time, unsigned width, unsigned height, unsigned bpc, float)
{
    static uint32_t s_count = 0;

    Sequence* sequence = selectInstance();
    if (!sequence)
        return;
    Sequence::Surface frame;
    frame.m_Width = width;
    frame.m_Height = height;
    frame.m_RowBytes = 0;
    frame.m_Bpc = bpc;
    sequence->Reset(frame, time);
    // The target's storage is kept from frame to frame: without a clear, whatever the script leaves
    // undrawn (a draw that threw, one into part of the target) would show the frame rendered before,
    // and a frame would depend on the order the host renders frames in.
    sequence->GetRenderTarget().clear();

    std::string const errors = Context::Current().GetErrors();
    if (errors.empty())
    {
        if (m_ScriptLoaded)
            Scripting::getInstance().Execute("draw();", FramePixels(*sequence, width, height));
    }
    else
    {
        Utils::ConLog("%s", errors.c_str());
        DrawErrorOverlay(sequence->GetRenderTarget(), errors);
    }

    if (++s_count >= kRendersPerFlip)
    {
        if (m_GLContext)
            m_GLContext->flip();
        s_count = 0;
    }
}

void AEQuorvix2::end() {}

void AEQuorvix2::preUIUpdate()
{
    if (!selectInstance())
        return;
    if (m_ScriptLoaded)
        Scripting::getInstance().Execute("updateUIFlags();");
}

unsigned AEQuorvix2::getNumParams() const
{
    return Context::Current().GetNumParams();
}

Parameter& AEQuorvix2::findParam(unsigned index) const
{
    Context& context = Context::Current();
    return context.GetResource<Parameter>(context.GetParamByIdx(index).m_Id);
}

Parameter const& AEQuorvix2::getParamDesc(unsigned index) const
{
    return findParam(index);
}

Parameter const& AEQuorvix2::getParam(unsigned index) const
{
    return findParam(index);
}

void AEQuorvix2::setParam(unsigned index, Parameter::Value& value)
{
    if (!selectInstance())
        return;
    Parameter& parameter = findParam(index);
    if (parameter.m_Id == 0)
        return;
    // A non-zero first lane of a layer only says that a layer is set: the upload already stored the
    // texture name there.
    if (parameter.m_Type == Parameter::LAYER && uint32_t(value.GetInt()) != 0)
        return;
    parameter.m_Value = value;
}

void AEQuorvix2::grabIntoTexture(int slot, void* pixels, unsigned width, unsigned height, unsigned bpc, long rowBytes)
{
    if (!pixels || rowBytes == 0 || !m_Instance)
        return;
    Sequence* sequence = selectInstance();
    if (!sequence)
        return;
    if (slot < 0)
    {
        Sequence::Surface image;
        image.m_Width = width;
        image.m_Height = height;
        image.m_RowBytes = rowBytes;
        image.m_Bpc = bpc;
        image.m_Data = pixels;
        sequence->ResetInputTexture(image, uint32_t(~slot));
        return;
    }
    Parameter& parameter = findParam(unsigned(slot));
    Texture& texture = Context::Current().GetResource<Texture>(parameter.m_TextureId);
    if (texture.m_GLName == 0)
        return;
    texture.grabPixels(pixels, width, height, bpc, rowBytes, true, true);
    parameter.m_Value.SetInt(int32_t(texture.m_GLName));
}

// The frame is read back at the size and depth it was prepared with: a target that no longer holds
// them (the script replaced or resized it) has no frame to give, and the read-back fails as it does
// without a target, rather than copying rows it does not hold.
void* AEQuorvix2::grabResultBegin()
{
    Sequence* sequence = Context::Current().GetCurrentSequence();
    RenderTarget* target = sequence ? sequence->GetFrameTarget() : nullptr;
    return target ? target->grabBegin() : nullptr;
}

void AEQuorvix2::grabResultEnd(void* buffer)
{
    Sequence* sequence = Context::Current().GetCurrentSequence();
    if (!sequence)
        return;
    RenderTarget& target = sequence->GetRenderTarget();
    if (target.isUsable())
        target.grabEnd(buffer);
}

float const* AEQuorvix2::grabResultRows(uint32_t x, uint32_t y, uint32_t width, uint32_t rows)
{
    Sequence* sequence = Context::Current().GetCurrentSequence();
    RenderTarget* target = sequence ? sequence->GetFrameTarget() : nullptr;
    return target ? target->grabFloatRows(x, y, width, rows) : nullptr;
}

std::string AEQuorvix2::configText(wchar_t const* key) const
{
    return m_Config ? m_Config->GetString(key) : std::string();
}

int AEQuorvix2::configInt(wchar_t const* key) const
{
    return std::atoi(configText(key).c_str());
}

unsigned AEQuorvix2::getVersion()
{
    uint32_t const major = uint32_t(configInt(L"MAJOR_VERSION"));
    uint32_t const minor = uint32_t(configInt(L"MINOR_VERSION"));
    uint32_t const build = uint32_t(configInt(L"BUILD_VERSION"));
    uint32_t const stage = uint32_t(configInt(L"STAGE_VERSION"));
    return PackedVersion(major, minor, build, stage);
}

unsigned AEQuorvix2::cachedFlags(uint32_t& cache, wchar_t const* key)
{
    if (cache != 0xFFFFFFFFu)
        return cache;
    std::string const text = configText(key);
    if (text.empty())
        return 0;
    cache = uint32_t(std::atoi(text.c_str()));
    return cache;
}

unsigned AEQuorvix2::getFlags()
{
    return cachedFlags(m_Flags, L"FLAGS");
}

unsigned AEQuorvix2::getFlags2()
{
    return cachedFlags(m_Flags2, L"FLAGS2");
}

std::string AEQuorvix2::getString(PluginString kind)
{
    switch (kind)
    {
    case PluginString::ABOUT: return configText(L"ABOUT");
    case PluginString::AGEP_ID: return configText(L"AGEP_ID");
    }
    return std::string();
}

unsigned AEQuorvix2::getNumFeedbackFrames()
{
    return unsigned(configInt(L"FEEDBACK"));
}

std::string AEQuorvix2::getErrorText()
{
    return Context::Current().GetErrors();
}

bool AEQuorvix2::isInputRequested()
{
    return true;
}

bool AEQuorvix2::lockFrame()
{
    if (!m_GLContext || m_GLContext->makeCurrent() != 0)
        return false;
    return m_GLContext->lockFrame();
}

void AEQuorvix2::releaseFrame()
{
    if (!m_GLContext)
        return;
    m_GLContext->releaseFrame();
    m_GLContext->releaseCurrent();
}

int AEQuorvix2::flatten(void*)
{
    return 0;
}

void AEQuorvix2::unflatten(void*) {}

#if !defined(_WIN32)
// The macOS deliverable has no options panel; the Windows one draws it (platform/windows/ShowOptions.cpp).
void AEQuorvix2::showOptions(void*) {}
#endif

void AEQuorvix2::setCompositionSize(unsigned width, unsigned height, float pixelAspect)
{
    if (pixelAspect < 0.01f)
        pixelAspect = 1.0f;
    if (pixelAspect > 4.0f)
        pixelAspect = 1.0f;
    Context& context = Context::Current();
    context.m_CompWidth = width;
    context.m_CompHeight = height;
    context.m_CompPixelAspect = pixelAspect;
}

void AEQuorvix2::setInputOrigin(int x, int y)
{
    if (Sequence* sequence = selectInstance())
    {
        sequence->m_InputOriginX = x;
        sequence->m_InputOriginY = y;
    }
}

void AEQuorvix2::setCamera(float* camera, float* inverse, float focalDistance, float planeWidth, float planeHeight)
{
    if (Sequence* sequence = selectInstance())
        sequence->SetCamera(camera, inverse, focalDistance, planeWidth, planeHeight);
}

void AEQuorvix2::setDownsampleRatio(float x, float y)
{
    if (Sequence* sequence = selectInstance())
    {
        sequence->m_DownsampleX = x;
        sequence->m_DownsampleY = y;
    }
}
