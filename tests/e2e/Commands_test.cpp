// The command table: commands the effect does not act on, EVENT outside the colour range, and the
// entry mutex after errors.

#include "AnotherThread.h"
#include "ScenarioBundle.h"

#include "host/Host.h"
#include "plugin/InstanceState.h"
#include "plugin/SequenceData.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>
#include <cstring>

namespace
{

using host::Host;

class Commands : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Host.load(m_Bundle.modulePath())) << m_Host.loadError();
        ASSERT_EQ(m_Host.open(), PF_Err_NONE);
    }

    e2e::ScenarioBundle m_Bundle;
    Host m_Host{Host::App::AfterEffects};
};

TEST_F(Commands, ThoseNotActedOnReturnZeroAndChangeNothing)
{
    PF_Handle const sequence = m_Host.sequenceData();
    PF_Handle const global = m_Host.globalData();
    std::size_t const handles = m_Host.handles().liveCount();
    for (PF_Cmd cmd : {2, 3, 9, 16, 17, 18, 19, 20, 21, 22, 25, 26, 1000, -1, INT_MIN})
    {
        SCOPED_TRACE(cmd);
        EXPECT_EQ(m_Host.command(cmd), PF_Err_NONE);
        PF_OutData const& out = m_Host.lastOutData();
        EXPECT_EQ(out.out_flags, 0);
        EXPECT_EQ(out.out_flags2, 0);
        EXPECT_EQ(out.my_version, 0u);
        EXPECT_EQ(out.return_msg[0], '\0');
        EXPECT_EQ(out.sequence_data, sequence);
        EXPECT_EQ(out.global_data, global);
        EXPECT_EQ(m_Host.handles().liveCount(), handles);
    }
    EXPECT_EQ(m_Host.sequenceData(), sequence);
    EXPECT_EQ(m_Host.suites().outstanding(), 0);
}

TEST_F(Commands, EventsOutsideTheColourRangeAreLeftAlone)
{
    // No colour parameter lies below any point parameter here, so no event is marked.
    for (PF_ParamIndex index : {0, 1, 2, -1})
    {
        PF_EventExtra event{};
        event.event_type = PF_Event_DRAW;
        event.effect_win.index = index;
        event.out_flags = 0;
        EXPECT_EQ(m_Host.command(PF_Cmd_EVENT, nullptr, nullptr, &event), PF_Err_NONE);
        EXPECT_EQ(event.out_flags, 0) << index;
    }
    EXPECT_EQ(m_Host.command(PF_Cmd_EVENT), PF_Err_NONE);
}

TEST_F(Commands, FrameSetdownWithoutFrameDataDoesNothing)
{
    std::size_t const handles = m_Host.handles().liveCount();
    EXPECT_EQ(m_Host.command(PF_Cmd_FRAME_SETDOWN), PF_Err_NONE);
    EXPECT_EQ(m_Host.handles().liveCount(), handles);
    EXPECT_EQ(m_Host.handles().badCalls(), 0);
}

TEST_F(Commands, FrameSetdownDisposesOfTheFrameData)
{
    PF_Handle frame = m_Host.handles().create(8);
    m_Host.setFrameData(frame);
    EXPECT_EQ(m_Host.command(PF_Cmd_FRAME_SETDOWN), PF_Err_NONE);
    EXPECT_FALSE(m_Host.handles().contains(frame));
    EXPECT_EQ(m_Host.frameData(), nullptr);
    EXPECT_EQ(m_Host.handles().badCalls(), 0);

    // Without the handle suite there is nothing to dispose of it with.
    frame = m_Host.handles().create(8);
    m_Host.setFrameData(frame);
    m_Host.suites().remove(kPFHandleSuite, kPFHandleSuiteVersion2);
    EXPECT_EQ(m_Host.command(PF_Cmd_FRAME_SETDOWN), PF_Err_MISSING_SUITE);
    EXPECT_TRUE(m_Host.handles().contains(frame));
}

TEST_F(Commands, AThrownSuiteErrorLeavesTheEntryMutexFree)
{
    m_Host.suites().remove(kPFHandleSuite, kPFHandleSuiteVersion2);
    EXPECT_EQ(m_Host.sequenceSetup(), PF_Err_MISSING_SUITE);
    EXPECT_EQ(e2e::FromAnotherThread(m_Host, PF_Cmd_SEQUENCE_SETUP), PF_Err_MISSING_SUITE);
    EXPECT_EQ(e2e::FromAnotherThread(m_Host, PF_Cmd_ABOUT), PF_Err_NONE);
    EXPECT_EQ(m_Host.escapedExceptions(), 0);
}

TEST_F(Commands, WithoutTheHandleSuiteTheInstanceIsNotReleased)
{
    // The instance the host holds keeps its Sequence through SEQUENCE_SETUP failing for want of
    // the suite: an instance set up afterwards takes the next index instead of the one a released
    // instance would have given back.
    PF_Handle const first = m_Host.sequenceData();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(SequenceData::Of(first)->m_State->m_Sequence, 1u);
    m_Host.setSuiteMissing(kPFHandleSuite, kPFHandleSuiteVersion2);
    EXPECT_EQ(m_Host.sequenceSetup(), PF_Err_MISSING_SUITE);
    EXPECT_EQ(m_Host.sequenceData(), first);
    m_Host.setSuiteMissing(kPFHandleSuite, kPFHandleSuiteVersion2, false);

    m_Host.setSequenceData(nullptr);
    ASSERT_EQ(m_Host.sequenceSetup(), PF_Err_NONE);
    PF_Handle const second = m_Host.sequenceData();
    ASSERT_EQ(SequenceData::Of(second)->m_State->m_Sequence, 2u);

    // SEQUENCE_SETDOWN without the suite leaves the instance whole as well.
    m_Host.setSequenceData(first);
    m_Host.setSuiteMissing(kPFHandleSuite, kPFHandleSuiteVersion2);
    EXPECT_EQ(m_Host.sequenceSetdown(), PF_Err_MISSING_SUITE);
    m_Host.setSuiteMissing(kPFHandleSuite, kPFHandleSuiteVersion2, false);
    EXPECT_EQ(SequenceData::Of(first)->m_State->m_Sequence, 1u);

    // Both go once each, through the handles the host holds.
    for (PF_Handle handle : {first, second})
    {
        m_Host.setSequenceData(handle);
        EXPECT_EQ(m_Host.sequenceSetdown(), PF_Err_NONE);
        EXPECT_FALSE(m_Host.handles().contains(handle));
    }
    EXPECT_EQ(m_Host.handles().badCalls(), 0);
    EXPECT_EQ(m_Host.escapedExceptions(), 0);
}

TEST(CommandsFromManyThreads, FirstCallsAtTheSameMomentAllGetThrough)
{
    // The entry mutex is made by whichever first call comes first; the others must find it made.
    e2e::ScenarioBundle bundle;
    Host host(Host::App::PremierePro);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
    PF_EntryPointFunc entry = host.module().entry();
    std::atomic<int> waiting{8};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&]
            {
                --waiting;
                while (waiting > 0)
                    std::this_thread::yield();
                for (int call = 0; call < 200; ++call)
                {
                    // Premiere Pro's ABOUT takes the entry mutex and touches nothing else.
                    PF_InData in{};
                    in.appl_id = PF_APPL_ID_PREMIERE_PRO;
                    PF_OutData out{};
                    if (entry(PF_Cmd_ABOUT, &in, &out, nullptr, nullptr, nullptr) != PF_Err_NONE)
                        ++failures;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(e2e::FromAnotherThread(host, PF_Cmd_ABOUT), PF_Err_NONE);
}

TEST(CommandsFromManyThreads, AreServedOneAtATime)
{
    e2e::ScenarioBundle bundle;
    Host host(Host::App::AfterEffects);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    // The first command of each thread races for the entry mutex; every one gets it in turn.
    for (int round = 0; round < 20; ++round)
        EXPECT_EQ(e2e::FromAnotherThread(host, PF_Cmd_ABOUT), PF_Err_NONE);
}

} // namespace
