#pragma once

#include "plugin/IPlugin.h"

#include <cstdint>
#include <memory>
#include <string>

class Config;
class OpenGLContext;
class Sequence;
struct InstanceState;

// The plug-in object: owns the configuration and the GL context, loads the effect script into the
// script host and turns the host glue's calls into script callbacks, uploads and read-back.
class AEQuorvix2 : public IPlugin
{
public:
    AEQuorvix2();
    virtual ~AEQuorvix2();

    AEQuorvix2(AEQuorvix2 const&) = delete;
    AEQuorvix2& operator=(AEQuorvix2 const&) = delete;

    bool globalSetup(void* bundle, unsigned short const* path) override;
    bool resetup() override;
    void release() override;

    void* initSequenceData() override;
    void releaseSequenceData(void* state) override;
    void setSequenceData(void* state) override;

    bool begin(bool start) override;
    void preRender(unsigned inputWidth, unsigned inputHeight, unsigned& outputWidth, unsigned& outputHeight) override;
    void render(double time, unsigned width, unsigned height, unsigned bpc, float pixelAspect) override;
    void end() override;
    void preUIUpdate() override;

    unsigned getNumParams() const override;
    Parameter const& getParamDesc(unsigned index) const override;
    Parameter const& getParam(unsigned index) const override;
    void setParam(unsigned index, Parameter::Value& value) override;

    void grabIntoTexture(int slot, void* pixels, unsigned width, unsigned height, unsigned bpc, long rowBytes) override;
    void* grabResultBegin() override;
    void grabResultEnd(void* buffer) override;
    float const* grabResultRows(uint32_t x, uint32_t y, uint32_t width, uint32_t rows) override;

    unsigned getVersion() override;
    unsigned getFlags() override;
    unsigned getFlags2() override;
    std::string getString(PluginString kind) override;
    unsigned getNumFeedbackFrames() override;
    std::string getErrorText() override;
    bool isInputRequested() override;

    bool lockFrame() override;
    void releaseFrame() override;

    int flatten(void* buffer) override;
    void unflatten(void* buffer) override;
    void showOptions(void* window) override;

    void setCompositionSize(unsigned width, unsigned height, float pixelAspect) override;
    void setInputOrigin(int x, int y) override;
    void setCamera(float* camera, float* inverse, float focalDistance, float planeWidth, float planeHeight) override;
    void setDownsampleRatio(float x, float y) override;

private:
    // On a repeated set-up, before the context is replaced: releases what the script made in the
    // old context and the context itself, rather than leaving them allocated with nothing that
    // points to them. True when there was one to release.
    bool releaseForNewContext();
    // Selects the current instance's sequence; null without a current instance (or when its index
    // names no live sequence).
    Sequence* selectInstance();
    // The parameter as getParamDesc finds it, writable.
    Parameter& findParam(unsigned index) const;
    // The text of a configuration key; empty before the configuration exists.
    std::string configText(wchar_t const* key) const;
    int configInt(wchar_t const* key) const;
    unsigned cachedFlags(uint32_t& cache, wchar_t const* key);

    InstanceState* m_Instance = nullptr;
    std::unique_ptr<Config> m_Config;
    std::unique_ptr<OpenGLContext> m_GLContext;
    uint32_t m_Flags = 0xFFFFFFFFu;
    uint32_t m_Flags2 = 0xFFFFFFFFu;
    bool m_SetupDone = false;
    bool m_ScriptLoaded = false;
};
