// The effect-side helpers of sdk/, against a basic suite of the test's own.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "sdk/Effect.h"

namespace
{

// One table serves as every suite; the test only looks at acquisitions and releases.
const PF_SuitePlaceholder s_Table[32] = {};
// Net count of held acquisitions per name/version key: each successful Acquire adds one and each
// Release takes one away, so a balanced key reads zero.
std::map<std::string, int> s_Acquired;
// Keys set to true make Acquire fail for that name and version; looking up any other key inserts
// it as false.
std::map<std::string, bool> s_Missing;

// Name and version joined by a slash, so ("X", 2) becomes "X/2" and each version of a suite is
// counted apart.
std::string Key(const char* name, A_long version)
{
    return std::string(name) + "/" + std::to_string(version);
}

// The out pointer is nulled before the check, so a refused acquisition leaves the caller with null
// and no count; every granted suite points at the same table.
PF_Err Acquire(const char* name, A_long version, const void** suite)
{
    *suite = nullptr;
    if (s_Missing[Key(name, version)])
        return PF_Err_SUITE_NOT_FOUND;
    ++s_Acquired[Key(name, version)];
    *suite = s_Table;
    return PF_Err_NONE;
}

PF_Err Release(const char* name, A_long version)
{
    --s_Acquired[Key(name, version)];
    return PF_Err_NONE;
}

// Only these two functions are wired in, so every helper under test must go through them.
const PF_BasicSuite s_Basic = {Acquire, Release};

class SuiteHelpers : public testing::Test
{
protected:
    // The maps are file-level state shared by all tests, so they are emptied here to keep counts
    // from leaking between tests.
    void SetUp() override
    {
        s_Acquired.clear();
        s_Missing.clear();
        m_In.basic_suite = &s_Basic;
    }
    // Sum of all net counts: zero means every acquisition was matched by a release.
    int outstanding() const
    {
        int total = 0;
        for (const auto& entry : s_Acquired)
            total += entry.second;
        return total;
    }

    PF_InData m_In{};
    PF_OutData m_Out{};
};

// The handler acquires nothing when built, acquires each suite at most once however often it is
// asked, and releases everything when it goes out of scope.
TEST_F(SuiteHelpers, HandlerAcquiresOnceOnFirstUseAndReleasesAtTheEnd)
{
    {
        AEGP_SuiteHandler suites(&s_Basic);
        EXPECT_EQ(outstanding(), 0);
        EXPECT_NE(suites.HandleSuite2(), nullptr);
        suites.HandleSuite2();
        suites.ItemSuite10();
        EXPECT_EQ(s_Acquired[Key(kPFHandleSuite, 2)], 1);
        EXPECT_EQ(s_Acquired[Key(kAEGPItemSuite, 10)], 1);
    }
    EXPECT_EQ(outstanding(), 0);
}

// A missing suite throws a plain int, HandleSuite2 taken before it is still released on scope
// exit, and a handler with no basic suite throws on first use.
TEST_F(SuiteHelpers, HandlerThrowsTheIntegerForAMissingSuite)
{
    s_Missing[Key(kAEGPUtilitySuite, 7)] = true;
    {
        AEGP_SuiteHandler suites(&s_Basic);
        suites.HandleSuite2();
        try
        {
            suites.UtilitySuite7();
            FAIL() << "no throw";
        }
        catch (int err)
        {
            EXPECT_EQ(err, 516);
        }
    }
    EXPECT_EQ(outstanding(), 0);
    AEGP_SuiteHandler none(nullptr);
    EXPECT_THROW(none.HandleSuite2(), int);
}

// With no text of its own the helper shows a default message; either way a failure nulls the suite
// pointer and raises the display-error flag.
TEST_F(SuiteHelpers, AcquireSuiteReportsItsTextOnFailure)
{
    struct Case
    {
        const char* text;
        const char* shown;
    } cases[] = {{nullptr, "Not able to acquire AEFX Suite."}, {"Couldn't load suite.", "Couldn't load suite."}};
    for (const Case& c : cases)
    {
        m_Out = PF_OutData{};
        s_Missing[Key(kPFWorldSuite, 2)] = true;
        const PF_WorldSuite2* world = reinterpret_cast<const PF_WorldSuite2*>(s_Table);
        EXPECT_EQ(AEFX_AcquireSuite(&m_In, &m_Out, kPFWorldSuite, 2, c.text, &world), PF_Err_SUITE_NOT_FOUND);
        EXPECT_EQ(world, nullptr);
        EXPECT_STREQ(m_Out.return_msg, c.shown);
        EXPECT_TRUE(m_Out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
    }
    // Success says nothing.
    m_Out = PF_OutData{};
    const PF_EffectUISuite1* ui = nullptr;
    EXPECT_EQ(AEFX_AcquireSuite(&m_In, &m_Out, kPFEffectUISuite, 1, nullptr, &ui), PF_Err_NONE);
    EXPECT_NE(ui, nullptr);
    EXPECT_EQ(AEFX_ReleaseSuite(&m_In, &m_Out, kPFEffectUISuite, 1, nullptr), PF_Err_NONE);
    EXPECT_EQ(m_Out.out_flags, 0);
    EXPECT_EQ(outstanding(), 0);
}

// The Drawbot suites are all held together (four acquisitions) or, when one is missing, none stay
// held and the set stays null.
TEST_F(SuiteHelpers, DrawbotSuitesComeAllOrNone)
{
    DRAWBOT_Suites suites{};
    ASSERT_EQ(AEFX_AcquireDrawbotSuites(&m_In, &m_Out, &suites), PF_Err_NONE);
    EXPECT_NE(suites.path, nullptr);
    EXPECT_EQ(outstanding(), 4);
    EXPECT_EQ(AEFX_ReleaseDrawbotSuites(&m_In, &m_Out), PF_Err_NONE);
    EXPECT_EQ(outstanding(), 0);

    s_Missing[Key(kDRAWBOT_SurfaceSuite, 2)] = true;
    EXPECT_EQ(AEFX_AcquireDrawbotSuites(&m_In, &m_Out, &suites), PF_Err_SUITE_NOT_FOUND);
    EXPECT_EQ(suites.drawbot, nullptr);
    EXPECT_EQ(outstanding(), 0);
    EXPECT_TRUE(m_Out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);
}

// Each rectangle is left, top, right, bottom; in the third case the union takes the smaller left
// and top and the larger right and bottom: {-50, 0, 150, 100}.
TEST(UnionLRect, Cases)
{
    struct Case
    {
        PF_LRect src, dst, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 0, 0, 0}, {0, 0, 10, 10}}, // empty destination takes the source
        {{5, 5, 5, 9}, {1, 2, 3, 4}, {1, 2, 3, 4}},     // empty source adds nothing
        {{-50, 25, 150, 75}, {0, 0, 100, 100}, {-50, 0, 150, 100}},
        {{2, 2, 3, 3}, {0, 0, 10, 10}, {0, 0, 10, 10}},     // already inside
        {{0, 0, 10, 10}, {20, 30, 10, 40}, {0, 0, 10, 10}}, // inverted destination counts as empty
    };
    for (const Case& c : cases)
    {
        PF_LRect dst = c.dst;
        UnionLRect(&c.src, &dst);
        EXPECT_EQ(dst.left, c.expected.left);
        EXPECT_EQ(dst.top, c.expected.top);
        EXPECT_EQ(dst.right, c.expected.right);
        EXPECT_EQ(dst.bottom, c.expected.bottom);
    }
}

} // namespace
