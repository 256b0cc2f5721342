// GLOBAL_SETUP and ABOUT through the built bundle: what the host learns from the shipped content,
// and how each configuration key turns into the version word and the flags.

#include "ScenarioBundle.h"

#include "host/Host.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>

namespace
{

using host::Host;

// The shipped content with config.xml replaced.
e2e::Files WithConfig(std::string const& config)
{
    e2e::Files files = e2e::ShippedContent();
    // Every other shipped file stays as shipped, so a test that uses this changes only the
    // configuration keys.
    files["config.xml"] = config;
    return files;
}

TEST(GlobalSetup, AfterEffectsGetsTheShippedVersionFlagsAndRegistration)
{
    e2e::ScenarioBundle bundle;
    Host host(Host::App::AfterEffects);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();

    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    // The shipped configuration gives the same version word in After Effects and in Premiere Pro.
    EXPECT_EQ(host.version(), 0x000C0000u);
    EXPECT_EQ(A_u_long(host.outFlags()), 0x06008025u);
    EXPECT_EQ(A_u_long(host.outFlags2()), 0x00001400u);
    EXPECT_TRUE(host.supportedPixelFormats().empty());

    // After Effects registers exactly one plugin, named after the configured AGEP_ID, as the last
    // test in this file shows by changing that key.
    ASSERT_EQ(host.registrations().size(), 1u);
    EXPECT_EQ(host.registrations()[0].m_Name, "Carmolith");
    ASSERT_TRUE(host.handles().contains(host.globalData()));
    // The global data is 8 bytes: byte 0 is set to 1, and bytes 4 to 7 hold the plugin ID that the
    // registration returned.
    EXPECT_EQ(host.handles().size(host.globalData()), 8u);
    auto const* global = static_cast<unsigned char const*>(*host.globalData());
    EXPECT_EQ(global[0], 1);
    AEGP_PluginID id = 0;
    // memcpy reads the ID from offset 4 of a byte buffer without an aligned or aliased load.
    std::memcpy(&id, global + 4, sizeof id);
    EXPECT_EQ(id, host.registrations()[0].m_Id);
    // A lock count of 0 means global setup unlocked the handle before it returned, and no suite it
    // acquired is left unreleased.
    EXPECT_EQ(host.handles().lockCount(host.globalData()), 0);
    EXPECT_EQ(host.suites().outstanding(), 0);
}

TEST(GlobalSetup, PremiereProDeclaresItsPixelFormatsAndClearsTheDepthFlags)
{
    e2e::ScenarioBundle bundle;
    Host host(Host::App::PremierePro);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();

    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    EXPECT_EQ(host.version(), 0x000C0000u);
    // Six formats at 8, 16 and 32 bits are declared in this order; the EightBitOnly test shows
    // that clearing the flags leaves only the two 8-bit ones.
    EXPECT_EQ(host.supportedPixelFormats(),
              (std::vector<PF_PixelFormat>{PF_PixelFormat_BGRA_8u, PF_PixelFormat_BGRX_8u, PF_PixelFormat_BGRX_16u,
                                           PF_PixelFormat_BGRA_16u, PF_PixelFormat_BGRA_32f, PF_PixelFormat_BGRX_32f}));
    // Compared with After Effects, 0x02000000 is cleared in outFlags, 0x1000 in outFlags2 is
    // replaced by 0x8000, and no plugin is registered.
    EXPECT_EQ(A_u_long(host.outFlags()), 0x04008025u);
    EXPECT_EQ(A_u_long(host.outFlags2()), 0x00008400u);
    EXPECT_TRUE(host.registrations().empty());
    ASSERT_TRUE(host.handles().contains(host.globalData()));
    EXPECT_EQ(static_cast<unsigned char const*>(*host.globalData())[0], 1);
    EXPECT_EQ(host.suites().outstanding(), 0);
}

TEST(GlobalSetup, EightBitOnlyContentDeclaresTheEightBitFormats)
{
    e2e::ScenarioBundle bundle;
    // With FLAGS and FLAGS2 at 0, Premiere Pro still gets the base outFlags 0x04008005, and
    // outFlags2 is just its own 0x8000.
    bundle.setContent(WithConfig("<FLAGS>0</FLAGS><FLAGS2>0</FLAGS2>"));
    Host host(Host::App::PremierePro);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();

    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    EXPECT_EQ(host.supportedPixelFormats(),
              (std::vector<PF_PixelFormat>{PF_PixelFormat_BGRA_8u, PF_PixelFormat_BGRX_8u}));
    EXPECT_EQ(A_u_long(host.outFlags()), 0x04008005u);
    EXPECT_EQ(A_u_long(host.outFlags2()), 0x00008000u);
}

struct ConfigCase
{
    char const* name;
    char const* config;
    A_u_long version;
    A_u_long outFlags;
    A_u_long outFlags2;
};

// gtest prints the case by its name instead of dumping the struct's bytes.
void PrintTo(ConfigCase const& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigNumbers : public testing::TestWithParam<ConfigCase>
{
};

// This runs in After Effects, so the Premiere Pro bit 0x8000 never appears in outFlags2, and
// 0x04008005 is the floor of outFlags.
TEST_P(ConfigNumbers, BecomeTheHostsVersionWordAndFlags)
{
    e2e::ScenarioBundle bundle;
    bundle.setContent(WithConfig(GetParam().config));
    Host host(Host::App::AfterEffects);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();

    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    EXPECT_EQ(host.version(), GetParam().version);
    EXPECT_EQ(A_u_long(host.outFlags()), GetParam().outFlags);
    EXPECT_EQ(A_u_long(host.outFlags2()), GetParam().outFlags2);
}

// FLAGS is ORed onto 0x04008005 (64 gives 0x04008045); an empty or non-numeric value counts as 0.
// Keys are read only at the top level, so inside <root> they are ignored. Major 9 (binary 1001)
// puts its low 3 bits at bit 19 and the next 3 at bit 26, giving 0x04080000. Minor 20 keeps 20 &
// 15 = 4 at bit 15. Build 600 keeps 600 & 511 = 88. Stage 5 keeps 5 & 3 = 1 at bit 9.
INSTANTIATE_TEST_SUITE_P(
    , ConfigNumbers,
    testing::Values(ConfigCase{"Nothing", "", 0, 0x04008005, 0},
                    ConfigCase{"Major9", "<MAJOR_VERSION>9</MAJOR_VERSION>", 0x04080000, 0x04008005, 0},
                    // Only the low 6 bits of the major version survive, and only its low 3 reach bits 19 to 21.
                    ConfigCase{"Major70", "<MAJOR_VERSION>70</MAJOR_VERSION>", 0x00300000, 0x04008005, 0},
                    ConfigCase{"Minor20", "<MINOR_VERSION>20</MINOR_VERSION>", 4u << 15, 0x04008005, 0},
                    ConfigCase{"Build600", "<BUILD_VERSION>600</BUILD_VERSION>", 88, 0x04008005, 0},
                    ConfigCase{"Stage5", "<STAGE_VERSION>5</STAGE_VERSION>", 1u << 9, 0x04008005, 0},
                    ConfigCase{"FlagsAndFlags2", "<FLAGS>64</FLAGS><FLAGS2>2</FLAGS2>", 0, 0x04008045, 2},
                    ConfigCase{"FlagsNotANumber", "<FLAGS>abc</FLAGS><FLAGS2></FLAGS2>", 0, 0x04008005, 0},
                    ConfigCase{"KeysInsideARootElement",
                               "<root><MAJOR_VERSION>1</MAJOR_VERSION><FLAGS>64</FLAGS></root>", 0, 0x04008005, 0}),
    [](testing::TestParamInfo<ConfigCase> const& info) { return std::string(info.param.name); });

struct AboutCase
{
    char const* name;
    std::string about;
    std::string message;
};

void PrintTo(AboutCase const& c, std::ostream* os)
{
    *os << c.name;
}

class AboutText : public testing::TestWithParam<AboutCase>
{
};

// The message is the text with two newlines added, cut to fit the field, so that the last byte of
// the field is always the terminator.
TEST_P(AboutText, IsWrittenWithTwoNewlinesWithinTheMessageField)
{
    e2e::ScenarioBundle bundle;
    bundle.setContent(WithConfig("<ABOUT>" + GetParam().about + "</ABOUT>"));
    Host host(Host::App::AfterEffects);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);

    ASSERT_EQ(host.about(), PF_Err_NONE);
    EXPECT_EQ(host.aboutText(), GetParam().message);
    EXPECT_EQ(host.lastOutData().return_msg[PF_MAX_RETURN_MSG_LEN - 1], '\0');
}

// The newlines are cut like the text: 300 characters leave 255 with no newline, and 254 leave room
// for only one newline.
INSTANTIATE_TEST_SUITE_P(, AboutText,
                         testing::Values(AboutCase{"Short", "0123456789", "0123456789\n\n"},
                                         AboutCase{"LongerThanTheField", std::string(300, 'a'), std::string(255, 'a')},
                                         AboutCase{"FillsTheFieldButTheNewlines", std::string(254, 'b'),
                                                   std::string(254, 'b') + "\n"},
                                         // The text is shown as it is, never read as a format.
                                         AboutCase{"PercentSigns", "100% %s %n", "100% %s %n\n\n"}),
                         [](testing::TestParamInfo<AboutCase> const& info) { return std::string(info.param.name); });

TEST(About, TheShippedTextInAfterEffectsAndNothingInPremierePro)
{
    e2e::ScenarioBundle bundle;
    std::string const config = e2e::ShippedContent()["config.xml"];
    // 7 is the length of "<ABOUT>", so the substring starts just past the opening tag and ends
    // where the closing tag begins.
    std::string const about =
        config.substr(config.find("<ABOUT>") + 7, config.find("</ABOUT>") - config.find("<ABOUT>") - 7);
    {
        Host host(Host::App::AfterEffects);
        ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
        ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
        ASSERT_EQ(host.about(), PF_Err_NONE);
        EXPECT_EQ(host.aboutText(), about + "\n\n");
        // The shipped text and its newlines fit the field, so none of them is cut.
        EXPECT_LT(host.aboutText().size(), std::size_t(PF_MAX_RETURN_MSG_LEN));
    }
    e2e::ScenarioBundle premiereBundle;
    Host host(Host::App::PremierePro);
    ASSERT_TRUE(host.load(premiereBundle.modulePath())) << host.loadError();
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    ASSERT_EQ(host.about(), PF_Err_NONE);
    // In Premiere Pro the about command succeeds but writes nothing, not even the newlines.
    EXPECT_EQ(host.aboutText(), "");
}

TEST(About, BeforeGlobalSetupWritesOnlyTheNewlines)
{
    e2e::ScenarioBundle bundle;
    Host host(Host::App::AfterEffects);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
    // Global setup has not run yet, so the about command has no configured text, and it still
    // writes the newlines.
    ASSERT_EQ(host.about(), PF_Err_NONE);
    EXPECT_EQ(host.aboutText(), "\n\n");
}

TEST(GlobalSetup, HostFailuresAreTheCommandsResult)
{
    e2e::ScenarioBundle bundle;
    {
        // A missing suite that the suite handler asks for is the integer 516.
        Host host(Host::App::AfterEffects);
        ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
        // Without this utility suite, the command returns PF_Err_MISSING_SUITE rather than
        // throwing, leaves no global data, and releases the suites it already acquired.
        host.suites().remove(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7);
        EXPECT_EQ(host.globalSetup(), PF_Err_MISSING_SUITE);
        EXPECT_EQ(host.globalData(), nullptr);
        EXPECT_EQ(host.escapedExceptions(), 0);
        EXPECT_EQ(host.suites().outstanding(), 0);
    }
    e2e::ScenarioBundle premiereBundle;
    Host host(Host::App::PremierePro);
    ASSERT_TRUE(host.load(premiereBundle.modulePath())) << host.loadError();
    // No global-data handle: 512, after the pixel formats have been declared.
    host.handles().setFailAllocations(true);
    EXPECT_EQ(host.globalSetup(), PF_Err_INTERNAL_FAILURE);
    EXPECT_EQ(host.globalData(), nullptr);
    // The pixel formats are declared before the allocation fails, so all six remain.
    EXPECT_EQ(host.supportedPixelFormats().size(), 6u);
}

TEST(GlobalSetup, TheResourcePathServesWhenTheHostGivesNoBundle)
{
    e2e::ScenarioBundle bundle;
    bundle.setContent(WithConfig("<AGEP_ID>From the path</AGEP_ID>"));
    Host host(Host::App::AfterEffects);
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
    // With no bundle reference from the host, the module still finds config.xml through its
    // resource path, which the registered name read from it proves.
    host.setOffersBundleRef(false);
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    ASSERT_EQ(host.registrations().size(), 1u);
    EXPECT_EQ(host.registrations()[0].m_Name, "From the path");
}

} // namespace
