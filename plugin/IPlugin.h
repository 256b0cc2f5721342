#pragma once

#include "engine/Parameter.h"

#include <cstdint>
#include <string>

// The texts of the configuration that the host glue shows or registers under.
enum class PluginString
{
    ABOUT,
    AGEP_ID,
};

// Everything the host glue asks of the effect: set-up, effect instances, frames, parameters and the
// numbers the host wants at start-up. The glue never reaches the engine, the script host or the
// configuration in any other way, and keeps the host's own structures to itself: worlds, handles and
// parameter definitions arrive here as plain pointers, sizes and values.
//
// Instance-bound operations work on the instance whose state was last given to setSequenceData and
// do nothing while there is none.
class IPlugin
{
public:
    // Mounts the content, reads the configuration, creates the GL context and loads the script.
    // path is the host's resource-file path buffer (a NUL-terminated byte string), used only
    // without a bundle reference.
    virtual bool globalSetup(void* bundle, unsigned short const* path) = 0;
    // (Re)loads the effect script from nothing: every resource and sequence is released first.
    virtual bool resetup() = 0;
    virtual void release() = 0;

    // Creates the state (and the Sequence) of a new effect instance and makes it current.
    virtual void* initSequenceData() = 0;
    virtual void releaseSequenceData(void* state) = 0;
    virtual void setSequenceData(void* state) = 0;

    virtual bool begin(bool start) = 0;
    // The output extent the script wants for an input of the given size; 0 stands for the input's.
    virtual void preRender(unsigned inputWidth, unsigned inputHeight, unsigned& outputWidth,
                           unsigned& outputHeight) = 0;
    virtual void render(double time, unsigned width, unsigned height, unsigned bpc, float pixelAspect) = 0;
    virtual void end() = 0;
    virtual void preUIUpdate() = 0;

    virtual unsigned getNumParams() const = 0;
    virtual Parameter const& getParamDesc(unsigned index) const = 0;
    virtual Parameter const& getParam(unsigned index) const = 0;
    virtual void setParam(unsigned index, Parameter::Value& value) = 0;

    // slot < 0: input texture ~slot of the instance; slot >= 0: the texture of the LAYER parameter at
    // that index. rowBytes is the distance between rows in memory.
    virtual void grabIntoTexture(int slot, void* pixels, unsigned width, unsigned height, unsigned bpc,
                                 long rowBytes) = 0;
    // The instance's rendered frame, packed rows from framebuffer row 0; null when there is none.
    // Pair with grabResultEnd.
    virtual void* grabResultBegin() = 0;
    virtual void grabResultEnd(void* buffer) = 0;
    // A window of the rendered frame as floats: rows y to y + rows - 1 of columns x to x + width - 1,
    // packed, framebuffer row y first; valid until the next call. Null when there is no frame or
    // the window leaves it. 16-bit frames are read this way, a band of rows at a time, and
    // narrowed with Unorm16::FromFloats.
    virtual float const* grabResultRows(uint32_t x, uint32_t y, uint32_t width, uint32_t rows) = 0;

    virtual unsigned getVersion() = 0;
    virtual unsigned getFlags() = 0;
    virtual unsigned getFlags2() = 0;
    virtual std::string getString(PluginString kind) = 0;
    virtual unsigned getNumFeedbackFrames() = 0;
    virtual std::string getErrorText() = 0;
    virtual bool isInputRequested() = 0;

    // The frame lock: the plug-in's GL context current and its frame mutex held. Nests.
    virtual bool lockFrame() = 0;
    virtual void releaseFrame() = 0;

    virtual int flatten(void* buffer) = 0;
    virtual void unflatten(void* buffer) = 0;
    virtual void showOptions(void* window) = 0;

    virtual void setCompositionSize(unsigned width, unsigned height, float pixelAspect) = 0;
    virtual void setInputOrigin(int x, int y) = 0;
    virtual void setCamera(float* camera, float* inverse, float focalDistance, float planeWidth, float planeHeight) = 0;
    virtual void setDownsampleRatio(float x, float y) = 0;

protected:
    // Never deleted through this interface.
    ~IPlugin() = default;
};

// The process's one plug-in object, built on the first call. The argument is ignored.
IPlugin& GetPlugin(unsigned id = 0);
