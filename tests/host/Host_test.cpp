/*
 * Tests that drive a loaded effect module through the host in both host modes, After Effects and
 * Premiere Pro. They check the order of commands, the global and sequence data handles, parameter
 * setup, flatten and resetup, missing suites, resource paths and load refusals. The fake module
 * writes a text record of what it saw, read back through Record. Each test calls LoadFake first so
 * the module's record is reset before any command runs. A final test runs two hosts on two threads
 * to check that callbacks resolve to the host that sent the command.
 */
#include "host/Host.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/Effect.h"

namespace
{

using host::Host;

// Looks up the module's exported FakeModuleRecord function and returns its text, or an empty
// string when the module exports no such symbol.
std::string Record(Host& host)
{
    // The symbol is cast to a function taking nothing and returning a C string; a null lookup
    // leaves record null, which the next line checks before calling.
    auto record = reinterpret_cast<const char* (*)()>(host.module().symbol("FakeModuleRecord"));
    return record ? record() : "";
}

// Loads the fake module and calls its FakeModuleReset export, so the record holds only what this
// test's commands produce. An ASSERT failure here ends only this helper, not the calling test.
void LoadFake(Host& host)
{
    ASSERT_TRUE(host.load(QX_FAKE_MODULE)) << host.loadError();
    reinterpret_cast<void (*)()>(host.module().symbol("FakeModuleReset"))();
}

// Cuts the module path at its last "/Contents/MacOS/" to get the bundle folder; if that text is
// absent, rfind gives npos and the whole path is returned.
std::string BundleFolder()
{
    std::string module = QX_FAKE_MODULE;
    return module.substr(0, module.rfind("/Contents/MacOS/"));
}

// Parameterised on Host::App, so each TEST_P below runs once per mode listed in
// INSTANTIATE_TEST_SUITE_P.
class HostModes : public testing::TestWithParam<Host::App>
{
};

TEST_P(HostModes, OpenAndCloseDriveTheModuleInHostOrder)
{
    // The host mode is fixed at construction and decides the appl_id the module sees in its in
    // data.
    Host host(GetParam());
    LoadFake(host);

    ASSERT_EQ(host.open(), PF_Err_NONE);
    // appl_id must be Premiere Pro's exactly when the test runs in that mode, and not otherwise.
    EXPECT_EQ(host.lastInData().appl_id == PF_APPL_ID_PREMIERE_PRO, GetParam() == Host::App::PremierePro);
    EXPECT_EQ(host.version(), 0x000C0000u);
    EXPECT_TRUE(host.outFlags() & PF_OutFlag_SEND_UPDATE_PARAMS_UI);

    // Global data: byte 0 set by the module, the registration id at bytes 4 to 7 outside Premiere Pro.
    ASSERT_TRUE(host.handles().contains(host.globalData()));
    // Dereferences the handle to reach its bytes; the layout checked here is whatever the fake
    // module wrote during setup.
    auto* global = static_cast<const unsigned char*>(*host.globalData());
    EXPECT_EQ(global[0], 1);
    if (GetParam() == Host::App::PremierePro)
    {
        // In Premiere Pro mode the module registers nothing but declares pixel formats; in After
        // Effects mode it registers one plugin and declares none.
        EXPECT_TRUE(host.registrations().empty());
        EXPECT_EQ(host.supportedPixelFormats(),
                  (std::vector<PF_PixelFormat>{PF_PixelFormat_BGRA_8u, PF_PixelFormat_BGRX_8u, PF_PixelFormat_BGRA_16u,
                                               PF_PixelFormat_BGRA_32f}));
    }
    else
    {
        ASSERT_EQ(host.registrations().size(), 1u);
        EXPECT_EQ(host.registrations()[0].m_Name, "FakeAGEP");
        AEGP_PluginID id = 0;
        // memcpy reads the id from bytes 4 to 7 without relying on the alignment of the handle's
        // storage.
        std::memcpy(&id, global + 4, sizeof(id));
        EXPECT_EQ(id, host.registrations()[0].m_Id);
        EXPECT_NE(id, 0);
        EXPECT_TRUE(host.supportedPixelFormats().empty());
    }

    // The parameters the module added, with the text a definition pointed at kept by the host.
    EXPECT_EQ(host.numParams(), 4);
    // Index 3 is "Matte" and index 1 is "Mode", so the module's parameters begin at 1 and index 0
    // belongs to something else.
    ASSERT_EQ(host.params().size(), 4u);
    EXPECT_EQ(host.params().find("Matte"), 3);
    ASSERT_NE(host.customUI(), nullptr);
    EXPECT_STREQ(host.params()[1].name, "Mode");
    // The popup's choices string must still read correctly after setup, so the host keeps its own
    // copy of the text.
    EXPECT_STREQ(host.params()[1].u.popup.choices, "One|Two");

    ASSERT_TRUE(host.handles().contains(host.sequenceData()));
    ASSERT_EQ(host.close(), PF_Err_NONE);
    // Closing disposes of the sequence data and clears the host's reference to it.
    EXPECT_EQ(host.sequenceData(), nullptr);

    // The full command sequence from open to close, in the order the host sent it.
    EXPECT_EQ(host.commandsSent(),
              (std::vector<PF_Cmd>{PF_Cmd_GLOBAL_SETUP, PF_Cmd_PARAMS_SETUP, PF_Cmd_SEQUENCE_SETUP,
                                   PF_Cmd_UPDATE_PARAMS_UI, PF_Cmd_SEQUENCE_SETDOWN, PF_Cmd_GLOBAL_SETDOWN}));
    // The record must hold this substring in order, including the resource path built from the
    // bundle folder. On failure the whole record is printed.
    EXPECT_NE(Record(host).find("cmd1;resources=" + BundleFolder() +
                                "/Contents/Resources;cmd4;cmd5;cmd14;"
                                "ui-param1=Mode;cmd8;cmd3;"),
              std::string::npos)
        << Record(host);
    // Only the global data is left, and every suite went back.
    EXPECT_EQ(host.handles().liveCount(), 1u);
    // A nonzero badCalls or badReleases would mean the module passed an unknown handle or released
    // a suite it never acquired.
    EXPECT_EQ(host.handles().badCalls(), 0);
    EXPECT_EQ(host.suites().outstanding(), 0);
    EXPECT_EQ(host.suites().badReleases(), 0);
}

// Flattening must leave the working sequence data in place and add a separate flat handle; resetup
// consumes the flat handle and replaces the sequence data.
TEST_P(HostModes, FlattenedDataSetsUpTheInstanceAgain)
{
    Host host(GetParam());
    LoadFake(host);
    ASSERT_EQ(host.open(), PF_Err_NONE);
    PF_Handle working = host.sequenceData();

    ASSERT_EQ(host.sequenceFlatten(), PF_Err_NONE);
    ASSERT_TRUE(host.handles().contains(host.flatData()));
    // The sequence data handle is compared by identity, so flattening must not reallocate it.
    EXPECT_EQ(host.sequenceData(), working);

    ASSERT_EQ(host.sequenceResetup(), PF_Err_NONE);
    EXPECT_NE(Record(host).find("resetup-from=2;"), std::string::npos) << Record(host);
    EXPECT_EQ(host.flatData(), nullptr);
    ASSERT_TRUE(host.handles().contains(host.sequenceData()));
    unsigned serial = 0;
    // Reads the first unsigned of the new sequence data; the fake module stores 3 there after
    // resetting up from flat data it recorded as 2.
    std::memcpy(&serial, *host.sequenceData(), sizeof(serial));
    EXPECT_EQ(serial, 3u);
}

TEST_P(HostModes, AboutTextComesThroughTheSprintfCallback)
{
    Host host(GetParam());
    LoadFake(host);
    ASSERT_EQ(host.about(), PF_Err_NONE);
    EXPECT_EQ(host.aboutText(), "Fake v3\n");
}

// Removing a suite from the registry changes what the module gets on its next command, without
// reloading it.
TEST_P(HostModes, MissingSuites)
{
    Host host(GetParam());
    LoadFake(host);
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);

    // Through the suite handler: the integer 516 reaches the host.
    host.suites().remove(kPFHandleSuite, kPFHandleSuiteVersion2);
    // With the handle suite gone, both a dialog command and sequence setup fail with
    // PF_Err_MISSING_SUITE, and no sequence data is left behind.
    EXPECT_EQ(host.command(PF_Cmd_DO_DIALOG), PF_Err_MISSING_SUITE);
    EXPECT_EQ(host.sequenceSetup(), PF_Err_MISSING_SUITE);
    EXPECT_EQ(host.sequenceData(), nullptr);

    // Through the acquisition helper: the basic suite's error, and a message the host shows.
    host.suites().remove(kPFEffectUISuite, kPFEffectUISuiteVersion1);
    // After the effect UI suite is removed, this command fails with the basic suite's not-found
    // error. The host records exactly one message, and no suite stays acquired.
    EXPECT_EQ(host.command(16), PF_Err_SUITE_NOT_FOUND);
    EXPECT_EQ(host.messages(), std::vector<std::string>{"Not able to acquire AEFX Suite."});
    EXPECT_EQ(host.suites().outstanding(), 0);
    EXPECT_EQ(host.escapedExceptions(), 0);
}

// The empty first argument gives the instantiation no prefix; the lambda names each instance by
// its mode.
INSTANTIATE_TEST_SUITE_P(, HostModes, testing::Values(Host::App::AfterEffects, Host::App::PremierePro),
                         [](const testing::TestParamInfo<Host::App>& info)
                         { return info.param == Host::App::PremierePro ? "PremierePro" : "AfterEffects"; });

// With no bundle reference offered, the module still gets the bundle folder as a path, with error
// 0.
TEST(HostPlatformData, ResourcePathWhenNoBundleIsOffered)
{
    Host host;
    LoadFake(host);
    host.setOffersBundleRef(false);
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    EXPECT_NE(Record(host).find("path=" + BundleFolder() + ",err=0;"), std::string::npos) << Record(host);
}

TEST(HostPlatformData, APathLongerThanTheBufferIsNotWritten)
{
    Host host;
    LoadFake(host);
    host.setOffersBundleRef(false);
    // The path is "/" plus PF_PLATFORM_PATH_BYTES - 1 characters, PF_PLATFORM_PATH_BYTES in all.
    // With its terminator that needs one byte more than the buffer holds, so the module gets an
    // empty path and PF_Err_BAD_CALLBACK_PARAM.
    host.setBundlePath("/" + std::string(PF_PLATFORM_PATH_BYTES - 1, 'x'));
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    EXPECT_NE(Record(host).find("path=,err=" + std::to_string(PF_Err_BAD_CALLBACK_PARAM) + ";"), std::string::npos)
        << Record(host);
}

TEST(HostPlatformData, NoBundleReferenceForAMissingFolder)
{
    Host host;
    LoadFake(host);
    // A bundle path whose folder does not exist is still reported as the path, with error 0.
    host.setBundlePath("/nonexistent/Carmolith.plugin");
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    EXPECT_NE(Record(host).find("path=/nonexistent/Carmolith.plugin,err=0;"), std::string::npos) << Record(host);
}

TEST(HostLoading, RefusesWhatIsNotAnEffectModule)
{
    Host host;
    EXPECT_FALSE(host.load("/nonexistent/module.so"));
    EXPECT_FALSE(host.loadError().empty());
    // A real program file with no PiPL beside it: none of its code is loaded.
    EXPECT_FALSE(host.load("/proc/self/exe"));
    EXPECT_NE(host.loadError().find("no PiPL"), std::string::npos) << host.loadError();
    EXPECT_FALSE(host.module().isLoaded());
    // With no module loaded, global setup fails instead of calling anything.
    EXPECT_EQ(host.globalSetup(), PF_Err_BAD_CALLBACK_PARAM);
    // Nor does the module loader take one without the entry point.
    host::Module module;
    // The Module loader alone refuses a library that exports no EntryPointFunc.
    EXPECT_FALSE(module.load("libm.so.6"));
    EXPECT_NE(module.error().find("EntryPointFunc"), std::string::npos) << module.error();
}

TEST(HostCallbacks, RefuseCallsOutsideTheirCommandOrWithAForeignReference)
{
    Host host;
    LoadFake(host);
    PF_ParamDef def{};
    // Not in PARAMS_SETUP, and no command running at all.
    EXPECT_EQ(host.addParam(-1, &def), PF_Err_BAD_CALLBACK_PARAM);
    // Outside a command, an effect reference resolves to no host.
    EXPECT_EQ(Host::FromRef(host.effectRef()), nullptr);
    const void* suite = nullptr;
    // The basic suite refuses acquisition outside a command and leaves the output pointer null.
    EXPECT_EQ(host::SuiteRegistry::BasicSuite()->AcquireSuite(kPFHandleSuite, 2, &suite), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(suite, nullptr);
}

// An entry point without state of its own: each command checks that the callbacks find the host
// that sent it, before and after giving other threads a turn, and takes and gives back a handle.
PF_Err CheckingEntry(PF_Cmd, PF_InData* in, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*)
{
    // Checks before and after the yield, so a host swap caused by another thread's command in
    // between would be caught.
    if (!Host::FromRef(in->effect_ref))
        return PF_Err_INTERNAL_FAILURE;
    AEGP_SuiteHandler suites(in->basic_suite);
    // The handle is allocated and disposed within one command, so each host's live handle count
    // returns to 0.
    PF_Handle handle = suites.HandleSuite2()->NewHandle(16);
    std::this_thread::yield();
    if (!handle)
        return PF_Err_OUT_OF_MEMORY;
    suites.HandleSuite2()->DisposeHandle(handle);
    return Host::FromRef(in->effect_ref) ? PF_Err_NONE : PF_Err_INTERNAL_FAILURE;
}

TEST(HostThreads, TwoHostsOnTwoThreadsEachServeTheirOwnCommands)
{
    // Each host gets its own error counter; ready counts the threads that have started.
    Host hosts[2];
    std::atomic<int> errors[2] = {{0}, {0}};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int h = 0; h < 2; ++h)
    {
        // attach installs the entry function directly with a nonexistent path, so no module file
        // is read.
        hosts[h].attach(CheckingEntry, "/nonexistent/Checking.plugin/Contents/MacOS/Checking");
        threads.emplace_back(
            [&, h]
            {
                ++ready;
                // Spins until both threads have started, so their 2000 commands each overlap.
                while (ready < 2)
                    std::this_thread::yield();
                for (int i = 0; i < 2000; ++i)
                    if (hosts[h].command(PF_Cmd_ABOUT) != PF_Err_NONE)
                        ++errors[h];
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int h = 0; h < 2; ++h)
    {
        SCOPED_TRACE(h);
        EXPECT_EQ(errors[h], 0);
        EXPECT_EQ(hosts[h].handles().liveCount(), 0u);
        EXPECT_EQ(hosts[h].handles().badCalls(), 0);
        EXPECT_EQ(hosts[h].suites().outstanding(), 0);
        EXPECT_EQ(hosts[h].suites().badReleases(), 0);
    }
    // After both threads finish, no host is current on the test's thread.
    EXPECT_EQ(Host::Current(), nullptr);
}

} // namespace
