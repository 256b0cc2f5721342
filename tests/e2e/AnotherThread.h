#pragma once
// Sends a command from a second thread. It can only finish once no other thread holds the module's
// entry mutex, so a command that left the mutex locked shows here as a failure instead of a hang.

#include "host/Host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <thread>

namespace e2e
{

inline PF_Err FromAnotherThread(host::Host& host, PF_Cmd cmd)
{
    struct Outcome
    {
        std::atomic<bool> m_Done{false};
        PF_Err m_Err = PF_Err_NONE;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread worker(
        [&host, cmd, outcome]
        {
            outcome->m_Err = host.command(cmd);
            outcome->m_Done = true;
        });
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!outcome->m_Done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!outcome->m_Done)
    {
        // The thread is stuck inside the module for good: nothing sensible can follow.
        std::fprintf(stderr, "command %d from another thread never got the entry mutex\n", int(cmd));
        std::_Exit(EXIT_FAILURE);
    }
    worker.join();
    return outcome->m_Err;
}

} // namespace e2e
