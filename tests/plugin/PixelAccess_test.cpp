// Reading host worlds through a host's suites: the depth of every pixel format, the pixel pointer
// by depth, and the scaling of sizes by host ratios. The suites are small in-process fakes.

#include "plugin/Quorvix.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace
{

// The suites one test offers, with the answers they give and the acquisitions still held.
struct FakeHost
{
    PF_PixelFormat m_Format = PF_PixelFormat_ARGB32;
    PF_Err m_FormatErr = PF_Err_NONE;
    void* m_Float = nullptr;
    void* m_Wide = nullptr;
    void* m_Narrow = nullptr;
    std::map<std::string, bool> m_Offered;
    std::map<std::string, int> m_Held;
};

FakeHost* s_Host = nullptr;

PF_Err GetFormat(PF_EffectWorld const*, PF_PixelFormat* format)
{
    if (s_Host->m_FormatErr == PF_Err_NONE)
        *format = s_Host->m_Format;
    return s_Host->m_FormatErr;
}

PF_Err GetPixels8(PF_EffectWorld*, PF_PixelPtr, PF_Pixel8** pixels)
{
    *pixels = static_cast<PF_Pixel8*>(s_Host->m_Narrow);
    return PF_Err_NONE;
}

PF_Err GetPixels16(PF_EffectWorld*, PF_PixelPtr, PF_Pixel16** pixels)
{
    *pixels = static_cast<PF_Pixel16*>(s_Host->m_Wide);
    return PF_Err_NONE;
}

PF_Err GetPixelsFloat(PF_EffectWorld*, PF_PixelPtr, PF_PixelFloat** pixels)
{
    *pixels = static_cast<PF_PixelFloat*>(s_Host->m_Float);
    return PF_Err_NONE;
}

PF_WorldSuite2 const s_WorldSuite = {nullptr, nullptr, GetFormat};
PF_PixelFormatSuite1 const s_PixelFormatSuite = {nullptr, nullptr, nullptr, nullptr, GetFormat};
PF_PixelDataSuite1 const s_PixelDataSuite = {GetPixels8, GetPixels16, GetPixelsFloat};

void const* TableOf(std::string const& name)
{
    if (name == kPFWorldSuite)
        return &s_WorldSuite;
    if (name == kPFPixelFormatSuite)
        return &s_PixelFormatSuite;
    if (name == kPFPixelDataSuite)
        return &s_PixelDataSuite;
    return nullptr;
}

PF_Err Acquire(char const* name, A_long, void const** suite)
{
    *suite = nullptr;
    if (!s_Host->m_Offered[name])
        return PF_Err_SUITE_NOT_FOUND;
    *suite = TableOf(name);
    ++s_Host->m_Held[name];
    return PF_Err_NONE;
}

PF_Err Release(char const* name, A_long)
{
    --s_Host->m_Held[name];
    return PF_Err_NONE;
}

PF_BasicSuite const s_Basic = {Acquire, Release};

class PixelAccess : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Host = &m_Host;
        m_Host.m_Offered = {{kPFWorldSuite, true}, {kPFPixelFormatSuite, true}, {kPFPixelDataSuite, true}};
        m_In.basic_suite = &s_Basic;
        m_In.appl_id = PF_APPL_ID_AFTER_EFFECTS;
    }
    void TearDown() override
    {
        s_Host = nullptr;
    }

    bool AllReleased() const
    {
        for (auto const& [name, count] : m_Host.m_Held)
            if (count != 0)
                return false;
        return true;
    }

    FakeHost m_Host;
    PF_InData m_In{};
    PF_OutData m_Out{};
    PF_LayerDef m_World{};
};

TEST_F(PixelAccess, EveryFormatOfTheTableHasItsDepthInBothHosts)
{
    struct Case
    {
        PF_PixelFormat format;
        int bits;
    };
    Case const cases[] = {
        {0x61726762, 8},  {0x61726742, 16}, {0x61724742, 32}, {0x62677261, 8},  {0x62677278, 8},
        {0x62677241, 16}, {0x62677258, 16}, {0x62675241, 32}, {0x62675258, 32}, {0x36316561, 16},
        {0x32336561, 32}, {0x66646162, 0},  {0x12345678, 0},  {0, 0},
    };
    for (A_long app : {PF_APPL_ID_AFTER_EFFECTS, PF_APPL_ID_PREMIERE_PRO})
    {
        m_In.appl_id = app;
        for (Case c : cases)
        {
            m_Host.m_Format = c.format;
            int format = 0;
            EXPECT_EQ(GetPixelDataBpp(&m_World, &m_In, &m_Out, &format), c.bits) << std::hex << c.format;
            EXPECT_EQ(format, c.format);
        }
        EXPECT_EQ(GetPixelDataBpp(&m_World, &m_In, &m_Out, nullptr), 0);
    }
    EXPECT_TRUE(AllReleased());
    EXPECT_EQ(m_Out.out_flags, 0);
}

TEST_F(PixelAccess, AFormatTheHostCannotTellIsUnknown)
{
    // The host refuses the query: the suite is still given back.
    m_Host.m_Format = PF_PixelFormat_ARGB32;
    m_Host.m_FormatErr = PF_Err_BAD_CALLBACK_PARAM;
    for (A_long app : {PF_APPL_ID_AFTER_EFFECTS, PF_APPL_ID_PREMIERE_PRO})
    {
        m_In.appl_id = app;
        int format = 0;
        EXPECT_EQ(GetPixelDataBpp(&m_World, &m_In, &m_Out, &format), 0);
        EXPECT_EQ(format, PF_PixelFormat_INVALID);
    }
    EXPECT_TRUE(AllReleased());

    // After Effects without its world suite also tells the user.
    m_Host.m_FormatErr = PF_Err_NONE;
    m_Host.m_Offered[kPFWorldSuite] = false;
    m_In.appl_id = PF_APPL_ID_AFTER_EFFECTS;
    EXPECT_EQ(GetPixelDataBpp(&m_World, &m_In, &m_Out, nullptr), 0);
    EXPECT_STREQ(m_Out.return_msg, "Couldn't load suite.");
    EXPECT_TRUE(m_Out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE);

    // Premiere Pro without its pixel format suite says nothing.
    PF_OutData quiet{};
    m_Host.m_Offered[kPFPixelFormatSuite] = false;
    m_In.appl_id = PF_APPL_ID_PREMIERE_PRO;
    EXPECT_EQ(GetPixelDataBpp(&m_World, &m_In, &quiet, nullptr), 0);
    EXPECT_EQ(quiet.out_flags, 0);
    EXPECT_TRUE(AllReleased());
}

TEST_F(PixelAccess, PixelsComeFromTheDeepestPointerTheHostGives)
{
    int a = 0, b = 0, c = 0;
    struct Case
    {
        void* deep;
        void* wide;
        void* narrow;
        int bits;
        void* pixels;
    };
    for (Case k : {Case{&a, &b, &c, 32, &a}, Case{nullptr, &b, &c, 16, &b}, Case{nullptr, nullptr, &c, 8, &c},
                   Case{nullptr, nullptr, nullptr, 0, nullptr}})
    {
        m_Host.m_Float = k.deep;
        m_Host.m_Wide = k.wide;
        m_Host.m_Narrow = k.narrow;
        void* pixels = &m_World;
        EXPECT_EQ(GetPixelData(&m_In, &pixels, &m_World), k.bits);
        EXPECT_EQ(pixels, k.pixels);
    }
    EXPECT_TRUE(AllReleased());
}

TEST_F(PixelAccess, WithoutThePixelDataSuiteTheCommandFailsWith13)
{
    m_Host.m_Offered[kPFPixelDataSuite] = false;
    void* pixels = nullptr;
    try
    {
        GetPixelData(&m_In, &pixels, &m_World);
        FAIL() << "no error thrown";
    }
    catch (PF_Err err)
    {
        EXPECT_EQ(err, PF_Err_SUITE_NOT_FOUND);
    }
    EXPECT_TRUE(AllReleased());
}

TEST(ScaleSize, RoundsToTheNearestSizeAndKeepsAtLeastOnePixel)
{
    struct Case
    {
        A_long size;
        PF_RationalScale ratio;
        uint32_t scaled;
    };
    Case const cases[] = {
        {1920, {1, 1}, 1920}, {1920, {1, 2}, 960}, {1921, {1, 2}, 961},
        {1080, {1, 4}, 270},  {1081, {1, 4}, 270}, {1082, {1, 4}, 271},
        {100, {10, 11}, 91},  {720, {2, 1}, 1440}, {1, {1, 3}, 1},
        {0, {1, 2}, 0},       {-5, {1, 2}, 0},     {640, {0, 1}, 640},
        {640, {-1, 2}, 640},  {640, {1, 0}, 640},  {0x7FFFFFFF, {0x7FFFFFFF, 1}, 0xFFFFFFFFu},
    };
    for (Case c : cases)
        EXPECT_EQ(ScaleSize(c.size, c.ratio), c.scaled) << c.size << " * " << c.ratio.num << "/" << c.ratio.den;
}

} // namespace
