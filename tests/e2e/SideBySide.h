#pragma once
// Renders with several hosts at once, each on a thread of its own, all starting together: how many
// of each host's frames failed or differ from the frame it renders alone.

#include "SamePixels.h"

#include "host/Host.h"

#include <atomic>
#include <thread>
#include <vector>

namespace e2e
{

struct SideBySide
{
    host::Host* m_Host;
    host::World const* m_Alone;
    int m_Wrong = 0;
};

inline void RenderSideBySide(std::vector<SideBySide>& sides, int frames)
{
    std::atomic<size_t> ready{0};
    std::vector<std::thread> threads;
    for (SideBySide& side : sides)
        threads.emplace_back(
            [&side, &ready, &sides, frames]
            {
                ++ready;
                while (ready < sides.size())
                    std::this_thread::yield();
                for (int i = 0; i < frames; ++i)
                {
                    host::Frame frame;
                    if (side.m_Host->renderFrame(frame) != PF_Err_NONE || !SamePixels(frame.m_Output, *side.m_Alone))
                        ++side.m_Wrong;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace e2e
