// The shipped effect asks for the memory its choices need: with its default settings (an adaptive
// palette dithered by an error-diffusion kernel) it makes no float copy of the frame, which only the
// Bayer maps use. At 1024 x 1024 its frame fits a budget of 25 MB; the float target alone (16 MB)
// beside the two targets of the frame's depth and the surfaces of the palette stage would not.

#include "host/PngFile.h"
#include "host/World.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

std::string Quoted(std::filesystem::path const& path)
{
    return "'" + path.string() + "'";
}

TEST(ShippedTargets, TheDefaultFrameMakesNoFloatTarget)
{
    std::string name = (std::filesystem::temp_directory_path() / "qx-targets-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    std::filesystem::path const folder = name;
    host::World input(64, 64, 8, host::PixelOrder::ARGB);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            input.setPixel(x, y, host::Rgba{x / 63.0f, y / 63.0f, 0.5f, 1.0f});
    std::string error;
    ASSERT_TRUE(host::PngFile::Write((folder / "in.png").string(), input, error)) << error;

    std::string const command = "QX_SCRIPT_MEMORY=25 " + Quoted(QX_HOST_PROGRAM) + " --size 1024x1024 " +
                                Quoted(QX_BUNDLE_MODULE) + " " + Quoted(folder / "in.png") + " " +
                                Quoted(folder / "out.png") + " 2>" + Quoted(folder / "err.txt");
    int const status = std::system(command.c_str());
    std::ifstream said(folder / "err.txt");
    std::stringstream text;
    text << said.rdbuf();
    EXPECT_EQ(status, 0) << text.str();
    EXPECT_EQ(text.str().find("error"), std::string::npos) << text.str();
    host::World out;
    EXPECT_TRUE(host::PngFile::Read((folder / "out.png").string(), out, error)) << error;
    EXPECT_EQ(out.width(), 1024);
    std::filesystem::remove_all(folder);
}

} // namespace
