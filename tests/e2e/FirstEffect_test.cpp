// The first effect of the authoring guide, taken from the guide's own text, packed and rendered:
// it loads, shows its slider, blurs, and keeps each edge of the layer its own.

#include "ScenarioBundle.h"

#include "host/Host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::Rgba;
using host::World;

// The files the guide shows under "`my-blur/NAME`:", each the fenced block that follows.
e2e::Files GuideFiles()
{
    std::ifstream in(QX_CONTENT_DIR "/../docs/authoring.md");
    EXPECT_TRUE(in.good());
    e2e::Files files;
    std::regex const label("^`my-blur/([^`]+)`:$");
    std::string line, name, text;
    bool inBlock = false;
    std::smatch match;
    while (std::getline(in, line))
    {
        if (inBlock)
        {
            if (line.rfind("```", 0) == 0)
            {
                files[name] = text;
                inBlock = false;
                name.clear();
            }
            else
            {
                text += line + "\n";
            }
        }
        else if (std::regex_match(line, match, label))
        {
            name = match[1];
        }
        else if (!name.empty() && line.rfind("```", 0) == 0)
        {
            inBlock = true;
            text.clear();
        }
    }
    return files;
}

TEST(FirstEffect, TheGuidesBlurRendersAndKeepsTheFarEdgeOut)
{
    e2e::Files const files = GuideFiles();
    ASSERT_EQ(files.size(), 3u);
    ASSERT_EQ(files.count("fx.js") + files.count("config.xml") + files.count("blur.frag"), 3u);
    e2e::ScenarioBundle bundle;
    bundle.setContent(files);
    for (Host::App app : {Host::App::AfterEffects, Host::App::PremierePro})
    {
        Host host(app);
        ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
        ASSERT_EQ(host.open(), PF_Err_NONE);
        ASSERT_EQ(host.params().find("Radius"), 1);
        // Black on the left half, white on the right.
        auto step = std::make_shared<World>(64, 8, 8, PixelOrder::ARGB);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 64; ++x)
                step->setPixel(x, y, x < 32 ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1});
        host.setInput(step);
        Frame frame;
        ASSERT_EQ(host.renderFrame(frame), PF_Err_NONE);
        World const& out = frame.m_Output;
        // Clamped at the edges: nothing of the white half reaches the left edge, nor black the right.
        EXPECT_EQ(out.pixel(0, 4).r, 0.0f);
        EXPECT_EQ(out.pixel(63, 4).r, 1.0f);
        // Blurred across the step over Radius (8) pixels either side.
        EXPECT_NEAR(out.pixel(28, 4).r, 5.0f / 17, 1.0f / 255);
        EXPECT_NEAR(out.pixel(36, 4).r, 13.0f / 17, 1.0f / 255);
        EXPECT_EQ(out.pixel(20, 4).r, 0.0f);
    }
}

} // namespace
