// Effect instances through the built bundle: the 0x2000-byte sequence handles as SEQUENCE_SETUP,
// SEQUENCE_FLATTEN, SEQUENCE_RESETUP and SEQUENCE_SETDOWN make, reset, flatten and release them.

#include "ScenarioBundle.h"

#include "host/Host.h"
#include "plugin/InstanceState.h"
#include "plugin/SequenceData.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <memory>

namespace
{

using host::Host;

class Instances : public testing::TestWithParam<Host::App>
{
protected:
    void SetUp() override
    {
        m_Host = std::make_unique<Host>(GetParam());
        ASSERT_TRUE(m_Host->load(m_Bundle.modulePath())) << m_Host->loadError();
        ASSERT_EQ(m_Host->globalSetup(), PF_Err_NONE);
    }

    bool premiere() const
    {
        return GetParam() == Host::App::PremierePro;
    }

    static SequenceData const& Data(PF_Handle handle)
    {
        return *SequenceData::Of(handle);
    }

    // The index of the instance's Sequence in the module's resource context. The script's own
    // set-up keeps sequence 0, so instances start at 1 and take the smallest free index.
    static uint32_t SequenceIndex(PF_Handle handle)
    {
        return Data(handle).m_State->m_Sequence;
    }

    // Every byte of the block past the fields the plug-in fills is zero.
    static bool ZeroFrom(PF_Handle handle, std::size_t offset)
    {
        auto const* block = static_cast<unsigned char const*>(*handle);
        return std::all_of(block + offset, block + SequenceData::HandleSize, [](unsigned char b) { return b == 0; });
    }

    e2e::ScenarioBundle m_Bundle;
    std::unique_ptr<Host> m_Host;
};

TEST_P(Instances, SetupGivesAZeroedHandleWithANewInstance)
{
    Host& host = *m_Host;
    ASSERT_EQ(host.sequenceSetup(), PF_Err_NONE);
    PF_Handle handle = host.sequenceData();
    ASSERT_TRUE(host.handles().contains(handle));
    EXPECT_EQ(host.handles().size(handle), 0x2000u);
    EXPECT_EQ(host.handles().lockCount(handle), 0);
    SequenceData const& data = Data(handle);
    EXPECT_EQ(data.m_Record, 0);
    EXPECT_EQ(data.m_Resetup, 0);
    EXPECT_EQ(data.m_FeedbackDepth, 0u);
    EXPECT_EQ(data.m_CompWidth, 0u);
    ASSERT_NE(data.m_State, nullptr);
    EXPECT_EQ(SequenceIndex(handle), 1u);
    EXPECT_TRUE(ZeroFrom(handle, 0x30));

    ASSERT_EQ(host.sequenceSetdown(), PF_Err_NONE);
    EXPECT_EQ(host.sequenceData(), nullptr);
    EXPECT_FALSE(host.handles().contains(handle));
    EXPECT_EQ(host.handles().badCalls(), 0);
    EXPECT_EQ(host.suites().outstanding(), 0);
}

TEST_P(Instances, SetupOverAnEarlierHandleReleasesThatInstanceFirst)
{
    Host& host = *m_Host;
    ASSERT_EQ(host.sequenceSetup(), PF_Err_NONE);
    ASSERT_EQ(host.sequenceSetup(), PF_Err_NONE);
    PF_Handle second = host.sequenceData();

    // The earlier handle went back to the host (its address may well be the new handle's).
    ASSERT_TRUE(host.handles().contains(second));
    EXPECT_EQ(host.handles().badCalls(), 0);
    // The first instance's sequence was released, so the new instance takes its index again.
    EXPECT_EQ(SequenceIndex(second), 1u);
    EXPECT_EQ(Data(second).m_Resetup, 0);
    EXPECT_EQ(Data(second).m_FeedbackDepth, 0u);
    EXPECT_EQ(host.handles().liveCount(), 2u); // global data and the one instance
}

TEST_P(Instances, FlattenGivesAZeroedCopyAndResetupStartsAfresh)
{
    Host& host = *m_Host;
    ASSERT_EQ(host.sequenceSetup(), PF_Err_NONE);
    PF_Handle working = host.sequenceData();

    ASSERT_EQ(host.sequenceFlatten(), PF_Err_NONE);
    PF_Handle flat = host.flatData();
    ASSERT_TRUE(host.handles().contains(flat));
    EXPECT_NE(flat, working);
    EXPECT_EQ(host.handles().size(flat), 0x2000u);
    EXPECT_TRUE(ZeroFrom(flat, 0));
    EXPECT_EQ(host.sequenceData(), working);
    EXPECT_EQ(SequenceIndex(working), 1u);

    // As when a saved project is opened: the instance is set up from the flattened data.
    ASSERT_EQ(host.sequenceResetup(), PF_Err_NONE);
    PF_Handle fresh = host.sequenceData();
    ASSERT_TRUE(host.handles().contains(fresh));
    EXPECT_NE(fresh, working);
    EXPECT_EQ(Data(fresh).m_Resetup, 1);
    EXPECT_EQ(Data(fresh).m_Record, premiere() ? 0 : 1);
    // A new Sequence; the working instance's one stays allocated.
    EXPECT_EQ(SequenceIndex(fresh), 2u);
    EXPECT_TRUE(ZeroFrom(fresh, 0x30));
    EXPECT_EQ(host.handles().lockCount(fresh), 0);
    EXPECT_EQ(host.suites().outstanding(), 0);
}

TEST_P(Instances, CommandsWithoutSequenceDataDoNothing)
{
    Host& host = *m_Host;
    std::size_t const handles = host.handles().liveCount();
    EXPECT_EQ(host.sequenceResetup(), PF_Err_NONE);
    EXPECT_EQ(host.sequenceFlatten(), PF_Err_NONE);
    EXPECT_EQ(host.sequenceSetdown(), PF_Err_NONE);
    EXPECT_EQ(host.sequenceData(), nullptr);
    EXPECT_EQ(host.flatData(), nullptr);
    EXPECT_EQ(host.handles().liveCount(), handles);
}

TEST_P(Instances, HandleFailures)
{
    Host& host = *m_Host;
    // No handle at all: out of memory.
    host.handles().setFailAllocations(true);
    EXPECT_EQ(host.sequenceSetup(), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(host.sequenceData(), nullptr);
    host.handles().setFailAllocations(false);

    // A handle without memory: success, but the instance has no sequence data.
    host.handles().setFailLocks(true);
    EXPECT_EQ(host.sequenceSetup(), PF_Err_NONE);
    EXPECT_EQ(host.sequenceData(), nullptr);
    host.handles().setFailLocks(false);

    ASSERT_EQ(host.sequenceSetup(), PF_Err_NONE);
    PF_Handle working = host.sequenceData();
    host.handles().setFailAllocations(true);
    EXPECT_EQ(host.sequenceFlatten(), PF_Err_NONE);
    EXPECT_EQ(host.flatData(), nullptr);
    EXPECT_EQ(host.sequenceResetup(), PF_Err_NONE);
    EXPECT_EQ(host.sequenceData(), working);
    host.handles().setFailAllocations(false);

    host.handles().setFailLocks(true);
    EXPECT_EQ(host.sequenceResetup(), PF_Err_NONE);
    EXPECT_EQ(host.sequenceData(), working);
    host.handles().setFailLocks(false);

    // Without the handle suite, every command that needs it answers 516.
    host.suites().remove(kPFHandleSuite, kPFHandleSuiteVersion2);
    EXPECT_EQ(host.sequenceSetdown(), PF_Err_MISSING_SUITE);
    EXPECT_EQ(host.sequenceFlatten(), PF_Err_MISSING_SUITE);
    EXPECT_EQ(host.sequenceResetup(), PF_Err_MISSING_SUITE);
    EXPECT_EQ(host.escapedExceptions(), 0);
    EXPECT_EQ(host.suites().outstanding(), 0);
}

INSTANTIATE_TEST_SUITE_P(, Instances, testing::Values(Host::App::AfterEffects, Host::App::PremierePro),
                         [](testing::TestParamInfo<Host::App> const& info)
                         { return info.param == Host::App::PremierePro ? "PremierePro" : "AfterEffects"; });

struct RerenderCase
{
    char const* name;
    Host::App app;
    PF_SpecVersion version;
    bool forced;
};

void PrintTo(RerenderCase const& c, std::ostream* os)
{
    *os << c.name;
}

class ResetupRerender : public testing::TestWithParam<RerenderCase>
{
};

TEST_P(ResetupRerender, IsForcedForOlderEffectApisInAfterEffectsOnly)
{
    e2e::ScenarioBundle bundle;
    Host host(GetParam().app);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    ASSERT_EQ(host.sequenceSetup(), PF_Err_NONE);
    host.inData().version = GetParam().version;
    ASSERT_EQ(host.sequenceResetup(), PF_Err_NONE);
    EXPECT_EQ((host.lastOutData().out_flags & PF_OutFlag_FORCE_RERENDER) != 0, GetParam().forced);
}

INSTANTIATE_TEST_SUITE_P(, ResetupRerender,
                         testing::Values(RerenderCase{"AfterEffects13_8", Host::App::AfterEffects, {13, 8}, true},
                                         RerenderCase{"AfterEffects13_9", Host::App::AfterEffects, {13, 9}, false},
                                         // Major and minor are tested separately.
                                         RerenderCase{"AfterEffects14_0", Host::App::AfterEffects, {14, 0}, true},
                                         RerenderCase{"AfterEffects12_28", Host::App::AfterEffects, {12, 28}, true},
                                         RerenderCase{"PremierePro13_8", Host::App::PremierePro, {13, 8}, false},
                                         RerenderCase{"PremierePro12_0", Host::App::PremierePro, {12, 0}, false}),
                         [](testing::TestParamInfo<RerenderCase> const& info) { return std::string(info.param.name); });

} // namespace
