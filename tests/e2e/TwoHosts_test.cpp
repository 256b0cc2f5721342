// Two hosts, each with its own copy of the built bundle, rendering the shipped effect at the same
// time on two threads: every frame each renders is the frame it renders alone.

#include "ScenarioBundle.h"
#include "SideBySide.h"

#include "host/Host.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::Rgba;
using host::World;

// Red rises with x and green with y, so a pixel that lands in the wrong place changes the output.
// Dividing by 31 and 23 makes the last column and row reach exactly 1.0.
std::shared_ptr<World> Gradient()
{
    auto world = std::make_shared<World>(32, 24, 8, PixelOrder::ARGB);
    for (int y = 0; y < world->height(); ++y)
        for (int x = 0; x < world->width(); ++x)
            world->setPixel(x, y, Rgba{x / 31.0f, y / 23.0f, 0.5f, 1.0f});
    return world;
}

TEST(TwoHosts, RenderOnTwoThreadsAsEachDoesAlone)
{
    struct Side
    {
        e2e::ScenarioBundle bundle;
        // Members are destroyed in reverse order, so each host goes before the bundle copy it
        // loaded and after its reference frame.
        std::unique_ptr<Host> host;
        World alone;
    };
    Side sides[2];
    Host::App const apps[2] = {Host::App::AfterEffects, Host::App::PremierePro};
    for (int s = 0; s < 2; ++s)
    {
        Side& side = sides[s];
        side.host = std::make_unique<Host>(apps[s]);
        ASSERT_TRUE(side.host->load(side.bundle.modulePath())) << side.host->loadError();
        ASSERT_EQ(side.host->open(), PF_Err_NONE);
        side.host->setInput(Gradient());
        Frame frame;
        ASSERT_EQ(side.host->renderFrame(frame), PF_Err_NONE);
        // The reference is each host's own frame, rendered before any thread starts, so the
        // threaded run is compared with the same host alone.
        side.alone = frame.m_Output;
    }

    // These pointers stay valid because sides outlives together and the threaded run.
    std::vector<e2e::SideBySide> together{{sides[0].host.get(), &sides[0].alone},
                                          {sides[1].host.get(), &sides[1].alone}};
    e2e::RenderSideBySide(together, 20);
    for (e2e::SideBySide const& side : together)
        EXPECT_EQ(side.m_Wrong, 0);
    for (Side& side : sides)
    {
        // After the threaded run, each host must show no escaped exception, no bad handle call and
        // no suite left acquired.
        EXPECT_EQ(side.host->escapedExceptions(), 0);
        EXPECT_EQ(side.host->handles().badCalls(), 0);
        EXPECT_EQ(side.host->suites().outstanding(), 0);
    }
}

} // namespace
