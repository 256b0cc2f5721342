// The first effect of the authoring guide, taken from the guide's own text, packed and rendered:
// it loads, shows its slider, blurs, and keeps each edge of the layer its own; and the guide's
// commands, run as written, make a picture and render it.

#include "ScenarioBundle.h"

#include "host/Host.h"
#include "host/PngFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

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

// The commands of the section: its first block of shell lines.
std::string GuideCommands()
{
    std::ifstream in(QX_CONTENT_DIR "/../docs/authoring.md");
    std::string line, commands;
    bool inSection = false, inBlock = false;
    while (std::getline(in, line))
    {
        if (line.rfind("## ", 0) == 0)
            inSection = line == "## A first effect";
        else if (inSection && !inBlock && line == "```sh")
            inBlock = true;
        else if (inBlock && line.rfind("```", 0) == 0)
            return commands;
        else if (inBlock)
            commands += line + "\n";
    }
    return std::string();
}

std::string Quoted(std::filesystem::path const& path)
{
    return "'" + path.string() + "'";
}

std::string Contents(std::filesystem::path const& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// As a new author runs them: from the top of a clone that holds the built tree in build/ and the
// guide's three files in my-blur/, one after the other, stopping at the first that fails.
TEST(FirstEffect, TheGuidesCommandsRunAsWritten)
{
    std::string const commands = GuideCommands();
    ASSERT_NE(commands.find("qx_host"), std::string::npos) << commands;
    std::string name = (std::filesystem::temp_directory_path() / "qx-guide-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    std::filesystem::path const clone = name;
    std::filesystem::create_directory_symlink(QX_BUILD_DIR, clone / "build");
    std::filesystem::create_directory_symlink(QX_SOURCE_DIR "/plugin", clone / "plugin");
    std::filesystem::create_directory(clone / "my-blur");
    for (auto const& [file, text] : GuideFiles())
        std::ofstream(clone / "my-blur" / file) << text;
    std::ofstream(clone / "guide.sh") << "set -e\n" << commands;

    std::string const command = "cd " + Quoted(clone) + " && bash guide.sh >out.txt 2>err.txt";
    int const status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << commands << Contents(clone / "out.txt") << Contents(clone / "err.txt");
    EXPECT_EQ(Contents(clone / "err.txt"), "");

    World in, out;
    std::string error;
    ASSERT_TRUE(host::PngFile::Read((clone / "in.png").string(), in, error)) << error;
    ASSERT_TRUE(host::PngFile::Read((clone / "out.png").string(), out, error)) << error;
    ASSERT_EQ(out.width(), in.width());
    ASSERT_EQ(out.height(), in.height());
    // The picture's upright edges are blurred: values between black and white appear along a row.
    int between = 0;
    for (int x = 0; x < out.width(); ++x)
        between += out.pixel(x, out.height() / 2).r > 0.05f && out.pixel(x, out.height() / 2).r < 0.95f;
    EXPECT_GT(between, out.width() / 4);
    std::filesystem::remove_all(clone);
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
