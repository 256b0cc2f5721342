// The host reads a module's PiPL before it loads any of its code, calls the function the PiPL names,
// and holds GLOBAL_SETUP's answer to the PiPL; qx_host refuses a module that fails any of that
// with one line and exit code 2. Against copies of the fake module's bundle with PiPLs of their own.

#include "host/Host.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "FakeEffect.h"
#include "host/CommandLine.h"
#include "tools/BlobPack.h"
#include "tools/PiPLWriter.h"
#include "tools/ResourceForkWriter.h"

namespace
{

namespace fs = std::filesystem;
using host::Host;
using Bytes = std::vector<uint8_t>;

// Builds a resource file holding one PiPL resource, written big-endian under the Mac PiPL type and
// id, in the form the host reads from a bundle's Resources folder.
Bytes ResourceFile(const pipl::Effect& effect)
{
    return ResourceForkWriter::Write(
        {{pipl::kMacResourceType, pipl::kResourceId, PiPLWriter::Write(effect, pipl::ByteOrder::Big)}});
}

// A private copy of the fake module's bundle, with the resource file a test gives it.
class FakeBundle
{
public:
    // Each bundle gets its own root, named from the process id and a per-process atomic serial.
    // Tests in separate processes or repeated cases in one loop never share a folder.
    FakeBundle()
    {
        static std::atomic<int> s_Serial{0};
        m_Root = fs::temp_directory_path() /
                 ("qx-pipl-" + std::to_string(getpid()) + "-" + std::to_string(s_Serial.fetch_add(1)));
        fs::create_directories(m_Root / "Fake.plugin" / "Contents" / "MacOS");
        fs::create_directories(m_Root / "Fake.plugin" / "Contents" / "Resources");
        // A copy, not a link: the loader would take a second link for the module it already has.
        fs::copy_file(QX_FAKE_MODULE, modulePath());
    }
    // Uses the error_code overload so a failed removal does not throw from the destructor.
    ~FakeBundle()
    {
        std::error_code ignored;
        fs::remove_all(m_Root, ignored);
    }
    std::string modulePath() const
    {
        return (m_Root / "Fake.plugin" / "Contents" / "MacOS" / "Fake").string();
    }
    // Writes Fake.rsrc into the bundle's Resources; a bundle never given one has no resource file
    // at all.
    void setResourceFile(const Bytes& bytes) const
    {
        BlobPack::WriteFile(m_Root / "Fake.plugin" / "Contents" / "Resources" / "Fake.rsrc", bytes);
    }

private:
    fs::path m_Root;
};

// Exit code and the two streams of one in-process qx_host run.
struct Outcome
{
    int m_Code;
    std::string m_Out;
    std::string m_Err;
};

// Runs the command line in this process with string streams in place of stdout and stderr.
Outcome QxHost(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = host::CommandLine::Run(args, out, err);
    return {code, out.str(), err.str()};
}

// Requires exit code 2 and a refusal that, after at most one leading warning line, is a single
// line. That line must start with the refusal prefix for the module and contain the expected text.
void ExpectOneLineRefusal(const Outcome& run, const std::string& module, const std::string& said)
{
    EXPECT_EQ(run.m_Code, 2);
    // The fake bundle has no content blob, which the host warns of before it sets the module up.
    std::string refusal = run.m_Err;
    const std::string warning = "qx_host: warning: ";
    // rfind from position 0 only matches at the start, so this is a starts-with test; only the
    // first line is dropped.
    if (refusal.rfind(warning, 0) == 0)
        refusal.erase(0, refusal.find('\n') + 1);
    // Exactly one newline means one line, ended by its newline.
    EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 1) << run.m_Err;
    EXPECT_EQ(refusal.rfind("qx_host: refusing the module " + module + ": ", 0), 0u) << run.m_Err;
    EXPECT_NE(refusal.find(said), std::string::npos) << run.m_Err;
}

// Each case gives the bundle a resource file the host must reject, with the text expected in its
// error.
TEST(ModulePiPL, ABundleWithoutAGoodPiPLIsRefusedBeforeItsCodeIsLoaded)
{
    struct Case
    {
        const char* m_Name;
        std::function<Bytes()> m_File; // empty: no resource file at all
        const char* m_Error;
    } const cases[] = {
        {"no resource file", nullptr, "no PiPL: cannot open "},
        {"an empty resource file", [] { return Bytes(); }, "damaged resource file "},
        {"a cut resource file",
         []
         {
             // A full PiPL resource file cut to half its length, so the data the header points to
             // runs past the end.
             Bytes bytes = ResourceFile(FakeEffect());
             bytes.resize(bytes.size() / 2);
             return bytes;
         },
         "the resource data (offset 256"},
        {"references that share one data block",
         []
         {
             // Two references to the PiPL's data: read as copies, many such references cost
             // gigabytes from a file of a few hundred kilobytes.
             Bytes bytes = ResourceForkWriter::Write(
                 {{pipl::kMacResourceType, pipl::kResourceId, PiPLWriter::Write(FakeEffect(), pipl::ByteOrder::Big)},
                  {pipl::kMacResourceType, 16001, {'x'}}});
             // Reads bytes 4 to 7 as a big-endian 32-bit number, which this case takes as the
             // resource map's offset.
             const std::size_t map = (std::size_t(bytes[4]) << 24) | (std::size_t(bytes[5]) << 16) |
                                     (std::size_t(bytes[6]) << 8) | bytes[7];
             // Steps from the map offset past fixed-size parts of the map to reach the second
             // resource's reference entry.
             const std::size_t secondReference = map + 28 + 2 + 8 + 12;
             // Zeroes three bytes of that reference so its data offset reads 0. That is the same
             // data as the PiPL, which the loader must refuse as shared.
             bytes[secondReference + 5] = bytes[secondReference + 6] = bytes[secondReference + 7] = 0;
             return bytes;
         },
         "two resources share the data at offset 0"},
        {"no PiPL resource in it",
         [] {
             // A resource file with a resource of another type under the PiPL's id, so no PiPL is
             // found.
             return ResourceForkWriter::Write({{pipl::Code("STR "), pipl::kResourceId, {'x'}}});
         },
         "holds no 'PiPL' resource 16000"},
        {"a damaged PiPL",
         []
         {
             Bytes pipl = PiPLWriter::Write(FakeEffect(), pipl::ByteOrder::Big);
             // Keeps only the first 40 bytes of the PiPL, so its own contents are incomplete.
             pipl.resize(40);
             return ResourceForkWriter::Write({{pipl::kMacResourceType, pipl::kResourceId, pipl}});
         },
         "damaged PiPL: "},
        {"not an effect",
         []
         {
             pipl::Effect e = FakeEffect();
             // A well-formed PiPL of another kind, which the host must refuse as not an effect.
             e.m_Kind = pipl::Code("8BFM");
             return ResourceFile(e);
         },
         "the PiPL's kind is '8BFM', not an effect (eFKT)"},
        {"only a Windows entry point",
         []
         {
             pipl::Effect e = FakeEffect();
             // The only entry point is the Win64 one, so none matches this host's platform key.
             e.m_EntryPoints = {{pipl::kEntryPointWin64, "EntryPointFunc"}};
             return ResourceFile(e);
         },
         "the PiPL names no entry point for this host"},
    };
    // Each case uses a fresh bundle and host. The loaded flag, the load error, the PiPL's own
    // error and the command line must all show the same refusal.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        FakeBundle bundle;
        if (c.m_File)
            bundle.setResourceFile(c.m_File());
        Host host;
        EXPECT_FALSE(host.load(bundle.modulePath()));
        EXPECT_FALSE(host.module().isLoaded());
        EXPECT_NE(host.loadError().find(c.m_Error), std::string::npos) << host.loadError();
        EXPECT_EQ(host.pipl().error(), host.loadError());
        ExpectOneLineRefusal(QxHost({"--list", bundle.modulePath()}), bundle.modulePath(), c.m_Error);
    }
}

// The PiPL lists a Win64 entry and one for this platform; the host must pick the function named
// under EntryPointKey.
TEST(ModulePiPL, TheHostCallsTheFunctionThePiPLNamesForItsPlatform)
{
    FakeBundle bundle;
    pipl::Effect effect = FakeEffect();
    effect.m_EntryPoints = {{pipl::kEntryPointWin64, "Nowhere"},
                            {host::ModulePiPL::EntryPointKey(), "FakeModuleReset"}};
    bundle.setResourceFile(ResourceFile(effect));
    Host host;
    ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
    EXPECT_EQ(host.pipl().entryPoint(), "FakeModuleReset");
    // The entry the host calls is the exported FakeModuleReset, compared by address.
    EXPECT_EQ(reinterpret_cast<void*>(host.module().entry()), host.module().symbol("FakeModuleReset"));

    // A function the module does not export: the PiPL is fine, the module is not.
    effect.m_EntryPoints = {{host::ModulePiPL::EntryPointKey(), "Nowhere"}};
    bundle.setResourceFile(ResourceFile(effect));
    // The same host is loaded again with a PiPL naming a function the module does not export.
    // qx_host exits 1, not the 2 of a PiPL refusal.
    EXPECT_FALSE(host.load(bundle.modulePath()));
    EXPECT_NE(host.loadError().find("exports no Nowhere"), std::string::npos) << host.loadError();
    EXPECT_EQ(QxHost({"--list", bundle.modulePath()}).m_Code, 1);
}

// Each case alters what the PiPL declares while the module's GLOBAL_SETUP answer stays the same;
// any difference must be reported as a mismatch.
TEST(ModulePiPL, GlobalSetupMustAnswerWhatThePiPLDeclares)
{
    struct Case
    {
        const char* m_Name;
        Host::App m_App;
        void (*m_Change)(pipl::Effect&);
        const char* m_Mismatch; // empty: accepted
    } const cases[] = {
        {"as declared", Host::App::AfterEffects, [](pipl::Effect&) {}, ""},
        {"as declared in Premiere Pro", Host::App::PremierePro, [](pipl::Effect&) {}, ""},
        {"another version", Host::App::AfterEffects, [](pipl::Effect& e) { e.m_Version = 0x000C8000; },
         "GLOBAL_SETUP answered version 0x000C0000 but the PiPL declares 0x000C8000"},
        {"out flags without deep colour", Host::App::AfterEffects,
         [](pipl::Effect& e) { e.m_OutFlags &= ~PF_OutFlag_DEEP_COLOR_AWARE; },
         "GLOBAL_SETUP answered out flags 0x06000000 but the PiPL declares 0x04000000"},
        {"out flags 2 without float colour", Host::App::AfterEffects,
         [](pipl::Effect& e) { e.m_OutFlags2 &= ~PF_OutFlag2_FLOAT_COLOR_AWARE; },
         "GLOBAL_SETUP answered out flags 2 0x00001400 but the PiPL declares 0x00000400"},
        // Premiere Pro takes the depths from the pixel formats the effect declares.
        {"depth flags in Premiere Pro", Host::App::PremierePro,
         [](pipl::Effect& e)
         {
             // Premiere Pro takes depths from pixel formats, so dropping both depth flags from the
             // PiPL still matches.
             e.m_OutFlags &= ~PF_OutFlag_DEEP_COLOR_AWARE;
             e.m_OutFlags2 &= ~PF_OutFlag2_FLOAT_COLOR_AWARE;
         },
         ""},
        {"smart render in Premiere Pro", Host::App::PremierePro,
         [](pipl::Effect& e) { e.m_OutFlags2 &= ~PF_OutFlag2_SUPPORTS_SMART_RENDER; },
         "GLOBAL_SETUP answered out flags 2 0x00001400 but the PiPL declares 0x00001000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        FakeBundle bundle;
        pipl::Effect effect = FakeEffect();
        c.m_Change(effect);
        bundle.setResourceFile(ResourceFile(effect));
        Host host(c.m_App);
        ASSERT_TRUE(host.load(bundle.modulePath())) << host.loadError();
        const std::string expected = c.m_Mismatch;
        // A mismatch turns a successful GLOBAL_SETUP into PF_Err_INTERNAL_FAILURE.
        EXPECT_EQ(host.globalSetup(), expected.empty() ? PF_Err_NONE : PF_Err_INTERNAL_FAILURE);
        // The reported mismatch must start with the expected text; an empty expected text matches
        // anything, so the next line checks emptiness too.
        EXPECT_EQ(host.pipl().mismatch().rfind(expected, 0), 0u) << host.pipl().mismatch();
        EXPECT_EQ(host.pipl().mismatch().empty(), expected.empty());
        if (expected.empty())
            continue;
        // The command line must refuse the same module in the same mode with one line carrying the
        // mismatch.
        ExpectOneLineRefusal(
            QxHost({"--list", "--host", c.m_App == Host::App::PremierePro ? "ppro" : "ae", bundle.modulePath()}),
            bundle.modulePath(), expected);
        // A test that hands a module content its PiPL cannot know may turn the check off.
        Host unchecked(c.m_App);
        // With the answer check off, the same mismatched bundle sets up without error.
        unchecked.pipl().setChecksAnswer(false);
        ASSERT_TRUE(unchecked.load(bundle.modulePath()));
        EXPECT_EQ(unchecked.globalSetup(), PF_Err_NONE);
    }
}

TEST(ModulePiPL, ListShowsTheEffectsNameAndCategory)
{
    const Outcome run = QxHost({"--list", QX_FAKE_MODULE});
    ASSERT_EQ(run.m_Code, 0) << run.m_Err;
    // Only the first line of --list output is compared.
    EXPECT_EQ(run.m_Out.substr(0, run.m_Out.find('\n')), "Fake (category Test Effects, match name QX Fake)");
}

} // namespace
