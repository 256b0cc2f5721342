// The built bundle as a host finds it: the PiPL in Contents/Resources/Carmolith.rsrc, Info.plist
// and PkgInfo, the Windows PiPL made from the same description, and qx_host refusing a bundle
// whose PiPL is missing, damaged or disagrees with the module.

#include "ScenarioBundle.h"

#include "host/CommandLine.h"
#include "host/PiPLReader.h"
#include "host/ResourceFork.h"
#include "sdk/PiPL.h"
#include "tools/BlobPack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

// Copies exactly size bytes, so the NUL bytes embedded in the tables are kept.
Bytes Literal(char const* text, std::size_t size)
{
    return Bytes(text, text + size);
}

// The Windows module's PiPL, written out by hand: little-endian, so four-character codes read
// backwards.
char const kWindowsTable[] = "\x01\x00"
                             "\x00\x00\x00\x00"
                             "\x0C\x00\x00\x00"
                             // kind eFKT
                             "MIB8dnik\0\0\0\0\x04\0\0\0"
                             "TKFe"
                             // name "Carmolith"
                             "MIB8eman\0\0\0\0\x0C\0\0\0"
                             "\x09"
                             "Carmolith\0\0"
                             // catg "Orvane"
                             "MIB8gtac\0\0\0\0\x08\0\0\0"
                             "\x06"
                             "Orvane\0"
                             // 8664 "EntryPointFunc"
                             "MIB84668\0\0\0\0\x10\0\0\0"
                             "EntryPointFunc\0\0"
                             // ePVR 2.0
                             "MIB8RVPe\0\0\0\0\x04\0\0\0\x02\0\0\0"
                             // eSVR 13.2
                             "MIB8RVSe\0\0\0\0\x04\0\0\0\x0D\0\x02\0"
                             // eVER 0x000C0000
                             "MIB8REVe\0\0\0\0\x04\0\0\0\0\0\x0C\0"
                             // eINF 0, two bytes and their padding
                             "MIB8FNIe\0\0\0\0\x02\0\0\0\0\0\0\0"
                             // eGLO 0x06008025
                             "MIB8OLGe\0\0\0\0\x04\0\0\0\x25\x80\0\x06"
                             // eGL2 0x00001400
                             "MIB82LGe\0\0\0\0\x04\0\0\0\0\x14\0\0"
                             // eMNA "ZNTCarmolith"
                             "MIB8ANMe\0\0\0\0\x10\0\0\0"
                             "\x0C"
                             "ZNTCarmolith\0\0\0"
                             // aeFL 8
                             "MIB8LFea\0\0\0\0\x04\0\0\0\x08\0\0\0";

// The start of the macOS PiPL: big-endian, the same properties, then the two macOS entry points
// where the Windows table has its one.
char const kMacStart[] = "\x00\x01"
                         "\x00\x00\x00\x00"
                         "\x00\x00\x00\x0D"
                         "8BIMkind\0\0\0\0\0\0\0\x04"
                         "eFKT"
                         "8BIMname\0\0\0\0\0\0\0\x0C"
                         "\x09"
                         "Carmolith\0\0"
                         "8BIMcatg\0\0\0\0\0\0\0\x08"
                         "\x06"
                         "Orvane\0"
                         "8BIMmi64\0\0\0\0\0\0\0\x10"
                         "EntryPointFunc\0\0"
                         "8BIMma64\0\0\0\0\0\0\0\x10"
                         "EntryPointFunc\0\0"
                         "8BIMePVR\0\0\0\0\0\0\0\x04\0\x02\0\0";

TEST(Bundle, WindowsPiPLIsTheTableByteForByte)
{
    // The built Windows PiPL file must equal the hand-written table exactly; sizeof - 1 drops the
    // NUL that the string literal appends.
    EXPECT_EQ(BlobPack::ReadFile(QX_WINDOWS_PIPL), Literal(kWindowsTable, sizeof(kWindowsTable) - 1));
}

TEST(Bundle, ResourceFileDeclaresTheSameEffectWithTheMacEntryPoints)
{
    host::ResourceFork fork;
    std::string error;
    // The resource file is parsed as a resource fork, and a parse failure reports its error.
    ASSERT_TRUE(fork.parse(BlobPack::ReadFile(QX_BUNDLE_RSRC), error)) << error;
    // The PiPL is looked up by the macOS resource type and the PiPL id.
    std::optional<Bytes> const mac = fork.find(pipl::kMacResourceType, pipl::kResourceId);
    ASSERT_TRUE(mac);
    Bytes const macStart = Literal(kMacStart, sizeof(kMacStart) - 1);
    // The resource must be at least as long as the expected prefix before the prefix is compared;
    // everything after the prefix is checked through the parsed properties.
    ASSERT_GE(mac->size(), macStart.size());
    EXPECT_TRUE(std::equal(macStart.begin(), macStart.end(), mac->begin()));

    pipl::Effect macEffect, windowsEffect;
    // Both tables are read, each with its own byte order, into the same effect description, so
    // they can be compared field by field.
    ASSERT_TRUE(host::PiPLReader::Read(mac->data(), mac->size(), pipl::ByteOrder::Big, macEffect, error)) << error;
    Bytes const windows = Literal(kWindowsTable, sizeof(kWindowsTable) - 1);
    ASSERT_TRUE(host::PiPLReader::Read(windows.data(), windows.size(), pipl::ByteOrder::Little, windowsEffect, error))
        << error;
    // The macOS PiPL lists an Intel and an Arm entry point, both named EntryPointFunc; the Windows
    // PiPL lists only its 64-bit one.
    EXPECT_EQ(macEffect.m_EntryPoints, (std::vector<pipl::EntryPoint>{{pipl::kEntryPointMacIntel64, "EntryPointFunc"},
                                                                      {pipl::kEntryPointMacArm64, "EntryPointFunc"}}));
    EXPECT_EQ(windowsEffect.m_EntryPoints, (std::vector<pipl::EntryPoint>{{pipl::kEntryPointWin64, "EntryPointFunc"}}));
    // Once the entry points are made equal, every other property must match between the two PiPLs.
    macEffect.m_EntryPoints = windowsEffect.m_EntryPoints;
    EXPECT_TRUE(macEffect == windowsEffect);
    // Same property layout: the Windows table's size with one 32-byte entry point more.
    EXPECT_EQ(mac->size(), windows.size() + 32);
}

TEST(Bundle, HoldsItsInfoPlistAndPkgInfo)
{
    // QX_BUNDLE_RSRC sits in Contents/Resources, so two parent steps reach Contents.
    std::filesystem::path const contents = std::filesystem::path(QX_BUNDLE_RSRC).parent_path().parent_path();
    Bytes const pkgInfo = BlobPack::ReadFile(contents / "PkgInfo");
    // PkgInfo holds the package type and signature that Info.plist also names, with no line break.
    EXPECT_EQ(std::string(pkgInfo.begin(), pkgInfo.end()), "eFKTFXTC");
    Bytes const plist = BlobPack::ReadFile(contents / "Info.plist");
    std::string const text(plist.begin(), plist.end());
    // Each key and its value are matched as one substring, including the newline and tab between
    // them, so reformatting the plist fails this test.
    for (char const* entry : {"<key>CFBundleExecutable</key>\n\t<string>Carmolith</string>",
                              "<key>CFBundleIdentifier</key>\n\t<string>com.orvane.Carmolith</string>",
                              "<key>CFBundlePackageType</key>\n\t<string>eFKT</string>",
                              "<key>CFBundleSignature</key>\n\t<string>FXTC</string>",
                              "<key>CFBundleShortVersionString</key>\n\t<string>1.8</string>"})
        EXPECT_NE(text.find(entry), std::string::npos) << entry << "\n" << text;
    // The blob the module reads and the executable must also be in place.
    EXPECT_TRUE(std::filesystem::is_regular_file(contents / "Resources" / "blob.dat"));
    EXPECT_TRUE(std::filesystem::is_regular_file(contents / "MacOS" / "Carmolith"));
}

// Holds the exit code and both output streams of one qx_host run.
struct Outcome
{
    int m_Code;
    std::string m_Out;
    std::string m_Err;
};

// Runs the command-line host in this process and captures what it writes, instead of spawning a
// program.
Outcome QxHost(std::vector<std::string> const& args)
{
    std::ostringstream out, err;
    int const code = host::CommandLine::Run(args, out, err);
    return {code, out.str(), err.str()};
}

TEST(Bundle, ListShowsTheEffectsNameAndCategory)
{
    e2e::ScenarioBundle bundle;
    // --list must succeed on an unspoiled bundle.
    Outcome const run = QxHost({"--list", bundle.modulePath()});
    ASSERT_EQ(run.m_Code, 0) << run.m_Err;
    // Only the first line of the listing is compared.
    EXPECT_EQ(run.m_Out.substr(0, run.m_Out.find('\n')), "Carmolith (category Orvane, match name ZNTCarmolith)");
}

// Each case spoils a fresh bundle in one way, and qx_host must refuse it for that one reason.
TEST(Bundle, QxHostRefusesAMissingDamagedOrDisagreeingPiPL)
{
    struct Case
    {
        char const* m_Name;
        void (*m_Spoil)(e2e::ScenarioBundle&);
        char const* m_Said;
    } const cases[] = {
        {"missing", [](e2e::ScenarioBundle& b) { std::filesystem::remove(b.resourceFilePath()); },
         "no PiPL: cannot open"},
        {"truncated",
         [](e2e::ScenarioBundle& b)
         {
             Bytes bytes = BlobPack::ReadFile(b.resourceFilePath());
             // Cutting the last 20 bytes leaves the resource data shorter than its own structure
             // claims, which the expected message reports.
             bytes.resize(bytes.size() - 20);
             BlobPack::WriteFile(b.resourceFilePath(), bytes);
         },
         "runs past the end of the file"},
        {"flags disagree",
         [](e2e::ScenarioBundle& b)
         {
             // Content whose configuration asks for no deep colour, in a bundle whose PiPL still
             // declares it.
             e2e::Files files = e2e::ShippedContent();
             // The expected refusal shows the module answering 0x04008025 against the PiPL's
             // 0x06008025, a difference of the single bit 0x02000000.
             files["config.xml"] = "<MAJOR_VERSION>1</MAJOR_VERSION><MINOR_VERSION>8</MINOR_VERSION>"
                                   "<FLAGS>32</FLAGS><FLAGS2>5120</FLAGS2><AGEP_ID>Carmolith</AGEP_ID>";
             b.setContent(files);
             // The built resource file is copied back over the bundle's, so its PiPL still
             // declares the shipped flags.
             std::filesystem::copy_file(QX_BUNDLE_RSRC, b.resourceFilePath(),
                                        std::filesystem::copy_options::overwrite_existing);
         },
         "GLOBAL_SETUP answered out flags 0x04008025 but the PiPL declares 0x06008025"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        e2e::ScenarioBundle bundle;
        c.m_Spoil(bundle);
        Outcome const run = QxHost({"--list", bundle.modulePath()});
        // Exit code 2 is the refusal.
        EXPECT_EQ(run.m_Code, 2);
        // The refusal must be exactly one line.
        EXPECT_EQ(std::count(run.m_Err.begin(), run.m_Err.end(), '\n'), 1) << run.m_Err;
        // An rfind at position 0 is a prefix check: the line must start with the refusal wording
        // and the module path.
        EXPECT_EQ(run.m_Err.rfind("qx_host: refusing the module " + bundle.modulePath() + ": ", 0), 0u) << run.m_Err;
        EXPECT_NE(run.m_Err.find(c.m_Said), std::string::npos) << run.m_Err;
        // A refused module lists nothing.
        EXPECT_TRUE(run.m_Out.empty()) << run.m_Out;
    }
}

} // namespace
