// Two hosts driving ONE loaded copy of the module on two threads at once, as an application renders
// two instances of the effect side by side: the module's state is process-wide, so only its entry
// mutex keeps the two threads' commands apart. Each thread's frames must be those its instance
// renders alone. The sanitizer run also builds this test with ThreadSanitizer, which reports any
// command that touches the module's state beside another.

#include "SamePixels.h"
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

std::shared_ptr<World> Gradient(float blue)
{
    auto world = std::make_shared<World>(32, 24, 8, PixelOrder::ARGB);
    for (int y = 0; y < world->height(); ++y)
        for (int x = 0; x < world->width(); ++x)
            world->setPixel(x, y, Rgba{x / 31.0f, y / 23.0f, blue, 1.0f});
    return world;
}

TEST(OneModuleTwoHosts, RenderOnTwoThreadsAsEachDoesAlone)
{
    e2e::ScenarioBundle bundle;
    struct Side
    {
        Host host{Host::App::AfterEffects};
        World alone;
    };
    Side sides[2];
    for (Side& side : sides)
        ASSERT_TRUE(side.host.load(bundle.modulePath())) << side.host.loadError();
    ASSERT_EQ(sides[0].host.module().nativeHandle(), sides[1].host.module().nativeHandle());

    // The module is set up once per process; the second instance joins it.
    ASSERT_EQ(sides[0].host.open(), PF_Err_NONE);
    ASSERT_EQ(sides[1].host.paramsSetup(), PF_Err_NONE);
    ASSERT_EQ(sides[1].host.sequenceSetup(), PF_Err_NONE);
    for (int s = 0; s < 2; ++s)
    {
        Side& side = sides[s];
        side.host.setInput(Gradient(s == 0 ? 0.25f : 0.75f));
        std::string error;
        ASSERT_TRUE(side.host.params().setValue(1, {s == 0 ? 10.0 : 60.0}, &error)) << error;
        Frame frame;
        ASSERT_EQ(side.host.renderFrame(frame), PF_Err_NONE);
        side.alone = frame.m_Output;
    }
    ASSERT_FALSE(e2e::SamePixels(sides[0].alone, sides[1].alone));

    std::vector<e2e::SideBySide> together{{&sides[0].host, &sides[0].alone}, {&sides[1].host, &sides[1].alone}};
    e2e::RenderSideBySide(together, 20);
    for (e2e::SideBySide const& side : together)
        EXPECT_EQ(side.m_Wrong, 0);
    for (Side& side : sides)
    {
        EXPECT_EQ(side.host.escapedExceptions(), 0);
        EXPECT_EQ(side.host.handles().badCalls(), 0);
    }
    EXPECT_EQ(sides[1].host.sequenceSetdown(), PF_Err_NONE);
    EXPECT_EQ(sides[0].host.close(), PF_Err_NONE);
}

} // namespace
