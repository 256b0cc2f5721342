// The shipped effect's Bayer maps keep a photo's brightness. The maps add an offset that is never
// negative; the effect lowers what it dithers by the offset's mean, so a Bayer frame's mean luma stays
// within about 2% of the photo's, at every map size and spread, as error diffusion's does. (What is
// left is the palette's own bias: the nearest EGA colours without dithering are 0.016 brighter.)

#include "ScenarioBundle.h"

#include "host/Host.h"
#include "host/PngFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{

using host::Frame;
using host::Host;
using host::World;

namespace fs = std::filesystem;

char const* const kPhoto = "/usr/share/backgrounds/mate/nature/Storm.jpg";

double MeanLuma(World const& world)
{
    double sum = 0;
    for (int y = 0; y < world.height(); ++y)
        for (int x = 0; x < world.width(); ++x)
        {
            host::Rgba const p = world.pixel(x, y);
            sum += 0.2126 * p.r + 0.7152 * p.g + 0.0722 * p.b;
        }
    return sum / (double(world.width()) * world.height());
}

class ShippedBayerBrightness : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The photo at the size of the demo, as PNG (the host reads PNG only).
        std::string folder = (fs::temp_directory_path() / "bayer-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        std::string const png = folder + "/photo.png";
        ASSERT_TRUE(fs::exists(kPhoto)) << kPhoto << " is missing: run scripts/install-deps.sh";
        ASSERT_EQ(std::system(("convert " + std::string(kPhoto) + " -resize 320x200 " + png).c_str()), 0);
        World photo;
        std::string error;
        ASSERT_TRUE(host::PngFile::Read(png, photo, error)) << error;
        fs::remove_all(folder);
        s_Photo = std::make_shared<World>(std::move(photo));
    }
    static void TearDownTestSuite()
    {
        s_Photo.reset();
    }

    void SetUp() override
    {
        m_Host.emplace(Host::App::AfterEffects);
        ASSERT_TRUE(m_Host->load(m_Bundle.modulePath())) << m_Host->loadError();
        ASSERT_EQ(m_Host->open(), PF_Err_NONE);
        m_Host->renderSettings().m_HonourModuleDepths = false;
    }

    double meanLuma(int bits, std::vector<std::pair<char const*, char const*>> const& params)
    {
        m_Host->renderSettings().m_Bits = bits;
        m_Host->setInput(std::make_shared<World>(s_Photo->converted(bits, host::PixelOrder::ARGB)));
        host::ParamTable& table = m_Host->params();
        for (auto const& [name, value] : params)
            EXPECT_TRUE(table.setValueText(table.find(name), value)) << name;
        Frame frame;
        EXPECT_EQ(m_Host->renderFrame(frame), PF_Err_NONE);
        return MeanLuma(frame.m_Output);
    }

    static std::shared_ptr<World> s_Photo;
    e2e::ScenarioBundle m_Bundle;
    std::optional<Host> m_Host;
};

std::shared_ptr<World> ShippedBayerBrightness::s_Photo;

TEST_F(ShippedBayerBrightness, EveryMapKeepsThePhotosMeanLuma)
{
    // Popup values count from 1 in menu order (see content/fx.js): Palette 1 None, 2 Adaptive,
    // 16 EGA; Dithering 11 to 13 Bayer 2x2, 4x4, 8x8. Within 2% of the full range: the photo's
    // mean luma is 0.34, which the map's offset alone raised to 0.49 at the default spread.
    for (int bits : {8, 16, 32})
    {
        double const photo = meanLuma(bits, {{"Palette", "1"}});
        for (char const* palette : {"16", "2"})
            for (char const* spread : {"25", "50"})
                for (char const* map : {"11", "12", "13"})
                    EXPECT_NEAR(meanLuma(bits, {{"Palette", palette}, {"Dithering", map}, {"Bayer Spread", spread}}),
                                photo, 0.02)
                        << bits << " bits, palette " << palette << ", map " << map << ", spread " << spread;
    }
}

} // namespace
