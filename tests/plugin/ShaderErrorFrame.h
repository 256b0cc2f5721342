#pragma once
// An effect with one shader that does not compile, rendered through the plug-in object: while a
// shader has error text the script's draw() (which would paint the frame red) does not run, and the
// frame the host gets is what the plug-in leaves in the instance's render target.

#include "BrokenShaderScript.h"
#include "TestBundle.h"

#include "plugin/IPlugin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace plugintest
{

// One pixel as the host reads it, channels scaled to 0..1.
struct Pixel
{
    float a, r, g, b;
};

class ShaderErrorFrame : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static TestBundle s_Bundle(
            {{"config.xml", "<MAJOR_VERSION>1</MAJOR_VERSION>"}, {"fx.js", kBrokenShaderScript}});
        static bool const s_SetUp = []
        {
            unsigned short path[260] = {};
            std::string const folder = s_Bundle.folder();
            std::memcpy(path, folder.c_str(), folder.size() + 1);
            return GetPlugin(0).globalSetup(nullptr, path);
        }();
        ASSERT_TRUE(s_SetUp);
    }

    // Renders one frame of a new instance and reads it back, rows from the host's top.
    static std::vector<Pixel> RenderFrame(unsigned width, unsigned height, unsigned bpc)
    {
        IPlugin& plugin = GetPlugin(0);
        void* state = plugin.initSequenceData();
        std::vector<Pixel> frame;
        EXPECT_TRUE(plugin.lockFrame());
        plugin.setSequenceData(state);
        plugin.render(0.0, width, height, bpc, 1.0f);
        void* pixels = plugin.grabResultBegin();
        EXPECT_NE(pixels, nullptr);
        if (pixels)
        {
            for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
            {
                float channel[4];
                for (int c = 0; c < 4; ++c)
                {
                    if (bpc == 8)
                        channel[c] = static_cast<uint8_t const*>(pixels)[i * 4 + c] / 255.0f;
                    else
                        std::memcpy(&channel[c], static_cast<uint8_t const*>(pixels) + (i * 4 + c) * 4, 4);
                }
                frame.push_back({channel[0], channel[1], channel[2], channel[3]});
            }
        }
        plugin.grabResultEnd(pixels);
        plugin.releaseFrame();
        plugin.releaseSequenceData(state);
        return frame;
    }

    static bool IsWhite(Pixel const& p)
    {
        return p.a == 1.0f && p.r == 1.0f && p.g == 1.0f && p.b == 1.0f;
    }
    static bool IsRed(Pixel const& p)
    {
        return p.a == 1.0f && p.r == 1.0f && p.g == 0.0f && p.b == 0.0f;
    }
};

} // namespace plugintest
