#pragma once
// Test support for the script bridge: a fresh GL context, a fresh script host and resource context,
// effect content served from memory, and helpers that evaluate expressions and read render targets.

#include "engine/Context.h"
#include "scripting/Scripting.h"
#include "tests/engine/GlTestContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class ScriptTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Scripting& Host()
    {
        return Scripting::getInstance();
    }
    Context& Resources()
    {
        return Context::Current();
    }
    Sequence& CurrentSequence()
    {
        return *Context::Current().GetCurrentSequence();
    }

    // Evaluated through the host exactly as the plug-in object does.
    void Run(std::string const& script)
    {
        Host().Execute(script.c_str());
    }
    // The value of a JavaScript expression as JSON text ("false", "[1,2]", "\"text\""); NaN and
    // infinities read as "null". An expression that throws reads as "throws".
    std::string Json(std::string const& expression);
    double Number(std::string const& expression);
    uint32_t Id(std::string const& expression)
    {
        return uint32_t(Number(expression));
    }

    // A file of the effect's content, found by the last component of the path as the blob does.
    static void AddContent(std::string const& name, std::string const& bytes);
    // An uncompressed 32-bit image file of the given size, every pixel rgba.
    static std::string MakeImage(uint32_t width, uint32_t height, uint8_t const rgba[4]);

    // What the shader wrote into a render target: four bytes or floats per pixel in memory order
    // (alpha, red, green, blue), row 0 first.
    std::vector<uint8_t> ReadTarget8(uint32_t id);
    std::vector<float> ReadTarget32(uint32_t id);
    // Prepares the current sequence's frame target as the plug-in object does before "draw();".
    void PrepareFrame(uint32_t width, uint32_t height, uint32_t bpc = 8, double time = 0.0);
    // Uploads a uniform host frame (alpha, red, green, blue) into input slot 0 or 1.
    void UploadInput(uint32_t slot, uint32_t width, uint32_t height, uint8_t const argb[4]);

    GlTestContext m_Gl;
};
