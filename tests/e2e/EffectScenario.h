#pragma once
// Small effects packed per scenario, and what the tests read back from the frames they render.

#include "ScenarioBundle.h"

#include "host/Host.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace e2e
{

// Deep and float colour, smart rendering, no fed-back frames unless the extra keys ask for them.
inline std::string Config(std::string const& extra = "")
{
    return "<MAJOR_VERSION>1</MAJOR_VERSION><MINOR_VERSION>8</MINOR_VERSION><AGEP_ID>Frames</AGEP_ID>"
           "<FLAGS>33554432</FLAGS><FLAGS2>5120</FLAGS2>" +
           extra;
}

// Draws the input layer through a shader that samples it unchanged.
inline Files PassThroughEffect()
{
    return {{"config.xml", Config()},
            {"fx.js", "var copy;\n"
                      "function setup() { copy = QX_initShader(\"copy\"); }\n"
                      "function draw() {\n"
                      "  QX_setShaderParamVal(copy, \"sInput0\", QX_getSequenceTexture(0));\n"
                      "  QX_renderShader(copy, QX_getSequenceRT(), false);\n"
                      "}\n"},
            {"copy.frag", "uniform sampler2D sInput0;\n"
                          "void main() { gl_FragColor = texture2D(sInput0, gl_TexCoord[0].xy); }\n"}};
}

// The colour a shader wrote into a 32-bit pixel, as red, green, blue, alpha: each host gets it in
// its own channel order (alpha, red, green, blue or blue, green, red, alpha).
inline std::array<float, 4> ShaderColour(host::World const& world, int x, int y)
{
    // A pixel outside the world would be read from whatever memory lies past it.
    if (world.bitsPerChannel() != 32 || x < 0 || y < 0 || x >= world.width() || y >= world.height())
    {
        ADD_FAILURE() << "no 32-bit pixel " << x << "," << y << " in a " << world.width() << "x" << world.height()
                      << " world of " << world.bitsPerChannel() << " bits per channel";
        return {};
    }
    float memory[4];
    std::memcpy(memory, world.row(y) + std::size_t(x) * 16, sizeof memory);
    if (world.order() == host::PixelOrder::BGRA)
        return {memory[2], memory[1], memory[0], memory[3]};
    return {memory[1], memory[2], memory[3], memory[0]};
}

// Renders a frame on a second thread. It can only finish when no other thread holds the module's
// entry mutex or its frame lock, so a lock that an earlier error left behind shows as a failure
// instead of a hang.
inline PF_Err RenderFromAnotherThread(host::Host& host, host::Frame& frame)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    PF_Err err = PF_Err_NONE;
    std::thread worker(
        [&host, &frame, &err, done]
        {
            err = host.renderFrame(frame);
            *done = true;
        });
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!*done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!*done)
    {
        std::fprintf(stderr, "a frame from another thread never got the module's locks\n");
        std::_Exit(EXIT_FAILURE);
    }
    worker.join();
    return err;
}

} // namespace e2e
