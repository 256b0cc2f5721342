// Two hosts on two threads, each with its own copy of the module, set up the shipped effect and render
// it at the same time, frame after frame at another depth, time and tint. The copies share everything
// that is process-wide: the GL driver, the host stand-in's own statics, the C++ and C runtimes. Each
// thread's frames must be those one host renders alone. The sanitizer run also builds this test with
// ThreadSanitizer.

#include "ScenarioBundle.h"

#include "host/Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::World;

constexpr int kFrames = 6;
constexpr int kSide = 24;

std::shared_ptr<World> Gradient(int bits)
{
    auto world = std::make_shared<World>(kSide, kSide, bits, PixelOrder::ARGB);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            world->setPixel(x, y, {x / float(kSide), y / float(kSide), 0.5f, 1.0f});
    return world;
}

// The output of each frame as bytes, or an error text in place of the frames.
struct Outcome
{
    std::vector<std::vector<unsigned char>> m_Frames;
    std::string m_Error;
};

// A host with a module copy of its own. It is made and destroyed on the test's main thread: an
// application unloads a module at quitting, never on the thread that rendered with it, and the GL
// libraries the module brings into the process keep per-thread data that must not outlive them.
struct Scenario
{
    Scenario()
    {
        m_Loaded = m_Host.load(m_Bundle.modulePath());
    }
    e2e::ScenarioBundle m_Bundle;
    Host m_Host;
    bool m_Loaded = false;
};

// Opens the effect and renders kFrames frames that differ in depth, time and tint amount.
void RenderFrames(Scenario& scenario, Outcome& outcome, std::atomic<int>* ready = nullptr)
{
    // Both threads set up their module at the same time, then render side by side.
    if (ready)
    {
        ready->fetch_add(1);
        while (ready->load() < 2)
            std::this_thread::yield();
    }
    Host& host = scenario.m_Host;
    if (!scenario.m_Loaded)
    {
        outcome.m_Error = "load: " + host.loadError();
        return;
    }
    if (host.open() != PF_Err_NONE)
    {
        outcome.m_Error = "open";
        return;
    }
    for (int n = 0; n < kFrames; ++n)
    {
        int const bits = n % 3 == 0 ? 8 : n % 3 == 1 ? 16 : 32;
        host.renderSettings().m_Bits = bits;
        host.renderSettings().m_HonourModuleDepths = false;
        host.setInput(Gradient(bits));
        host.inData().current_time = n;
        std::string error;
        if (!host.params().setValue(1, {10.0 * n}, &error))
        {
            outcome.m_Error = "Tint Amount: " + error;
            return;
        }
        Frame frame;
        if (host.renderFrame(frame) != PF_Err_NONE || frame.m_Output.empty())
        {
            outcome.m_Error = "frame " + std::to_string(n);
            return;
        }
        std::vector<unsigned char> bytes;
        for (int y = 0; y < frame.m_Output.height(); ++y)
            bytes.insert(bytes.end(), frame.m_Output.row(y), frame.m_Output.row(y) + frame.m_Output.packedRowBytes());
        outcome.m_Frames.push_back(std::move(bytes));
    }
    if (host.close() != PF_Err_NONE)
        outcome.m_Error = "close";
}

TEST(ConcurrentHosts, SetUpAndRenderTheShippedEffectAtTheSameTime)
{
    Scenario one, two, three;
    Outcome alone;
    RenderFrames(one, alone);
    ASSERT_EQ(alone.m_Error, "");
    ASSERT_EQ(alone.m_Frames.size(), std::size_t(kFrames));

    Outcome first, second;
    std::atomic<int> ready{0};
    std::thread a([&] { RenderFrames(two, first, &ready); });
    std::thread b([&] { RenderFrames(three, second, &ready); });
    a.join();
    b.join();
    for (Outcome const* outcome : {&first, &second})
    {
        EXPECT_EQ(outcome->m_Error, "");
        EXPECT_TRUE(outcome->m_Frames == alone.m_Frames);
    }
}

} // namespace
