// The Windows module AEQuorvix2.aex as a host loads it, under wine: what the file carries (its PiPL,
// its one export, no mingw runtime DLLs), the content from its "BLOB" resource, and the module built
// without that resource, which reads its content from the working folder.

#include <windows.h>
#include <psapi.h>

#include "host/Frame.h"
#include "host/Host.h"
#include "tests/e2e/SamePixels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <io.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::World;

namespace fs = std::filesystem;

// The PiPL as the host reads it: little-endian, four-character codes stored as 32-bit values.
class PiplBytes
{
public:
    PiplBytes& u16(uint16_t v)
    {
        m_Bytes.push_back(uint8_t(v));
        m_Bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    PiplBytes& u32(uint32_t v)
    {
        return u16(uint16_t(v)).u16(uint16_t(v >> 16));
    }
    static uint32_t Code(char const (&c)[5])
    {
        return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
               uint32_t(uint8_t(c[3]));
    }
    // One 8BIM property; data padded with zero bytes to a multiple of 4.
    PiplBytes& property(char const (&key)[5], std::vector<uint8_t> data)
    {
        u32(Code("8BIM")).u32(Code(key)).u32(0).u32(uint32_t(data.size()));
        while (data.size() % 4)
            data.push_back(0);
        m_Bytes.insert(m_Bytes.end(), data.begin(), data.end());
        return *this;
    }
    static std::vector<uint8_t> Pascal(std::string const& s)
    {
        std::vector<uint8_t> out{uint8_t(s.size())};
        out.insert(out.end(), s.begin(), s.end());
        return out;
    }
    static std::vector<uint8_t> Le(std::vector<uint32_t> const& words, int bytesEach)
    {
        std::vector<uint8_t> out;
        for (uint32_t w : words)
            for (int i = 0; i < bytesEach; ++i)
                out.push_back(uint8_t(w >> (8 * i)));
        return out;
    }

    std::vector<uint8_t> m_Bytes;
};

std::vector<uint8_t> ExpectedPipl()
{
    auto padded = [](std::vector<uint8_t> v, size_t size)
    {
        v.resize(size, 0);
        return v;
    };
    std::string const entry = "EntryPointFunc";
    PiplBytes p;
    p.u16(1).u32(0).u32(12);
    p.property("kind", PiplBytes::Le({PiplBytes::Code("eFKT")}, 4));
    p.property("name", padded(PiplBytes::Pascal("Carmolith"), 12));
    p.property("catg", padded(PiplBytes::Pascal("Orvane"), 8));
    p.property("8664", padded(std::vector<uint8_t>(entry.begin(), entry.end()), 16));
    p.property("ePVR", PiplBytes::Le({2, 0}, 2));
    p.property("eSVR", PiplBytes::Le({13, 2}, 2));
    p.property("eVER", PiplBytes::Le({0x000C0000}, 4));
    p.property("eINF", PiplBytes::Le({0}, 2));
    p.property("eGLO", PiplBytes::Le({0x06008025}, 4));
    p.property("eGL2", PiplBytes::Le({0x00001400}, 4));
    p.property("eMNA", padded(PiplBytes::Pascal("ZNTCarmolith"), 16));
    p.property("aeFL", PiplBytes::Le({8}, 4));
    return p.m_Bytes;
}

// A module file's headers and tables, read from the loaded image.
class LoadedImage
{
public:
    explicit LoadedImage(char const* path) : m_Module(LoadLibraryA(path)) {}
    ~LoadedImage()
    {
        if (m_Module)
            FreeLibrary(m_Module);
    }
    LoadedImage(LoadedImage const&) = delete;
    LoadedImage& operator=(LoadedImage const&) = delete;

    HMODULE module() const
    {
        return m_Module;
    }
    template <typename T>
    T const* at(DWORD offset) const
    {
        return reinterpret_cast<T const*>(reinterpret_cast<uint8_t const*>(m_Module) + offset);
    }
    IMAGE_DATA_DIRECTORY const& directory(int which) const
    {
        auto const* dos = at<IMAGE_DOS_HEADER>(0);
        return at<IMAGE_NT_HEADERS64>(DWORD(dos->e_lfanew))->OptionalHeader.DataDirectory[which];
    }
    std::vector<std::string> exports() const
    {
        std::vector<std::string> names;
        auto const* dir = at<IMAGE_EXPORT_DIRECTORY>(directory(IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress);
        auto const* nameOffsets = at<DWORD>(dir->AddressOfNames);
        for (DWORD i = 0; i < dir->NumberOfNames; ++i)
            names.push_back(at<char>(nameOffsets[i]));
        return names;
    }
    std::vector<std::string> imports() const
    {
        std::vector<std::string> names;
        auto const* d = at<IMAGE_IMPORT_DESCRIPTOR>(directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress);
        for (; d->Name; ++d)
            names.push_back(at<char>(d->Name));
        return names;
    }

private:
    HMODULE m_Module;
};

TEST(WindowsModuleFile, CarriesThePiplAndExportsEntryPointFuncAloneWithNoMingwRuntimeBesideIt)
{
    LoadedImage image(QX_WINDOWS_MODULE);
    ASSERT_NE(image.module(), nullptr) << GetLastError();

    HRSRC const pipl = FindResourceExW(image.module(), L"PIPL", MAKEINTRESOURCEW(16000), 1033);
    ASSERT_NE(pipl, nullptr) << "no PIPL resource 16000 in language 1033";
    auto const* bytes = static_cast<uint8_t const*>(LockResource(LoadResource(image.module(), pipl)));
    std::vector<uint8_t> const actual(bytes, bytes + SizeofResource(image.module(), pipl));
    EXPECT_EQ(actual, ExpectedPipl());
    EXPECT_NE(FindResourceExW(image.module(), MAKEINTRESOURCEW(10), L"BLOB", 1033), nullptr);

    EXPECT_EQ(image.exports(), std::vector<std::string>{"EntryPointFunc"});
    for (std::string const& dll : image.imports())
    {
        std::string lower = dll;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(lower.find("libstdc++"), std::string::npos) << dll;
        EXPECT_EQ(lower.find("libgcc"), std::string::npos) << dll;
        EXPECT_EQ(lower.find("libwinpthread"), std::string::npos) << dll;
    }
}

// A fresh, empty working folder of the test's own, left and removed again at the end. Each test
// runs in a process of its own, side by side with the others: a folder is taken only when this
// process made it.
class WorkingFolder
{
public:
    explicit WorkingFolder(std::string const& name) : m_Previous(fs::current_path())
    {
        for (unsigned serial = 0;; ++serial)
        {
            m_Folder = fs::temp_directory_path() /
                       (name + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial));
            if (fs::create_directories(m_Folder))
                break;
        }
        fs::current_path(m_Folder);
    }
    ~WorkingFolder()
    {
        fs::current_path(m_Previous);
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }
    void write(std::string const& name, std::string const& text) const
    {
        std::ofstream(m_Folder / name, std::ios::binary) << text;
    }

private:
    fs::path m_Folder;
    fs::path m_Previous;
};

TEST(WindowsModule, GlobalSetupMountsTheBlobResourceAndLeavesNoContextCurrent)
{
    // Nothing to read in the working folder: whatever the module knows comes from its resource.
    WorkingFolder folder("qx-module-blob");
    Host host;
    ASSERT_TRUE(host.load(QX_WINDOWS_MODULE)) << host.loadError();
    ASSERT_EQ(host.globalSetup(), PF_Err_NONE);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(host.version(), 0x000C0000u);
    EXPECT_EQ(host.outFlags(), 0x06008025);
    ASSERT_EQ(host.paramsSetup(), PF_Err_NONE);
    EXPECT_GT(host.numParams(), 1) << "the input layer alone: the shipped script did not run";
}

TEST(WindowsModule, ServesAnImageAndAShaderAskedForWithFoldersInTheirPathsFromTheBlob)
{
    // Nothing in the working folder: both members can only come from the module's resource.
    WorkingFolder folder("qx-module-members");
    Host host;
    ASSERT_TRUE(host.load(QX_MEMBERS_MODULE)) << host.loadError();
    host.pipl().setChecksAnswer(false);
    ASSERT_EQ(host.open(), PF_Err_NONE);
    host.setInput(std::make_shared<World>(2, 2, 8, PixelOrder::ARGB));
    Frame frame;
    ASSERT_EQ(host.renderFrame(frame), PF_Err_NONE);
    ASSERT_EQ(frame.m_Output.width(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
        {
            host::Rgba const p = frame.m_Output.pixel(x, y);
            EXPECT_FLOAT_EQ(p.r, 1.0f) << x << "," << y;
            EXPECT_FLOAT_EQ(p.g, 0.0f) << x << "," << y;
            EXPECT_FLOAT_EQ(p.b, 0.0f) << x << "," << y;
            EXPECT_FLOAT_EQ(p.a, 1.0f) << x << "," << y;
        }
}

// The hidden windows that carry the GL contexts of this process's modules.
int HiddenContextWindows()
{
    int count = 0;
    EnumWindows(
        [](HWND window, LPARAM counter) -> BOOL
        {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner == GetCurrentProcessId() && std::wcsncmp(name, L"Quorvix2_Class", 14) == 0)
                ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// The memory this process has committed for itself: its commit charge, which wine fills in from
// the system's account of the process (kernel32's own entry, so that the test imports no further
// DLL).
size_t CommittedBytes()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

// A layer with something different in every pixel and channel.
std::shared_ptr<World> Gradient(int width, int height)
{
    auto world = std::make_shared<World>(width, height, 8, PixelOrder::ARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            world->setPixel(x, y, host::Rgba{float(x) / float(width), float(y) / float(height), 0.25f, 1.0f});
    return world;
}

// A host may send GLOBAL_SETUP again to a loaded module: each one replaces the module's context,
// which must take the old one with it (a whole context and its window each time otherwise).
TEST(WindowsModule, RepeatedGlobalSetUpsKeepOneHiddenWindowAndFlatMemoryAndFramesStayRight)
{
    WorkingFolder folder("qx-module-setups");
    std::shared_ptr<World> const input = Gradient(48, 24);
    Frame reference;
    {
        Host host;
        ASSERT_TRUE(host.load(QX_WINDOWS_MODULE)) << host.loadError();
        ASSERT_EQ(host.open(), PF_Err_NONE);
        host.setInput(input);
        ASSERT_EQ(host.renderFrame(reference), PF_Err_NONE);
    }

    // Earlier modules of this process leave their windows (a context's window lives as long as the
    // process); this one's set-ups add one window, whatever their number.
    int const windowsBefore = HiddenContextWindows();
    Host host;
    ASSERT_TRUE(host.load(QX_WINDOWS_MODULE)) << host.loadError();
    // The first few settle what the process keeps anyway (driver caches, heaps grown once).
    for (int setup = 0; setup < 8; ++setup)
        ASSERT_EQ(host.globalSetup(), PF_Err_NONE) << "set-up " << setup;
    EXPECT_EQ(HiddenContextWindows(), windowsBefore + 1);
    size_t const settled = CommittedBytes();
    int const more = 40;
    for (int setup = 0; setup < more; ++setup)
        ASSERT_EQ(host.globalSetup(), PF_Err_NONE) << "set-up " << setup;
    EXPECT_EQ(HiddenContextWindows(), windowsBefore + 1);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    // A context left behind costs megabytes each time; a little drift in the heaps is no leak.
    size_t const grown = CommittedBytes() > settled ? CommittedBytes() - settled : 0;
    EXPECT_LT(grown, size_t(16) << 20) << "after " << more << " more set-ups";

    ASSERT_EQ(host.open(), PF_Err_NONE);
    host.setInput(input);
    Frame after;
    ASSERT_EQ(host.renderFrame(after), PF_Err_NONE);
    EXPECT_TRUE(e2e::SamePixels(after.m_Output, reference.m_Output));
}

// Counts the module's buffer swaps: its import of SwapBuffers is pointed here.
std::atomic<int> s_Swaps{0};
BOOL WINAPI CountingSwapBuffers(HDC)
{
    ++s_Swaps;
    return TRUE;
}

// Points the loaded module's import of dll!function at replacement; false when it imports no such
// function.
bool ReplaceImport(HMODULE module, char const* dll, char const* function, void* replacement)
{
    auto const* base = reinterpret_cast<uint8_t*>(module);
    auto const* dos = reinterpret_cast<IMAGE_DOS_HEADER const*>(base);
    auto const* nt = reinterpret_cast<IMAGE_NT_HEADERS64 const*>(base + dos->e_lfanew);
    IMAGE_DATA_DIRECTORY const& table = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto const* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR const*>(base + table.VirtualAddress); d->Name; ++d)
    {
        if (lstrcmpiA(reinterpret_cast<char const*>(base + d->Name), dll) != 0)
            continue;
        auto const* names = reinterpret_cast<IMAGE_THUNK_DATA64 const*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(const_cast<uint8_t*>(base) + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots)
        {
            if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal))
                continue;
            auto const* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME const*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char const*>(byName->Name), function) != 0)
                continue;
            DWORD previous = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &previous);
            slots->u1.Function = reinterpret_cast<ULONGLONG>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, previous, &previous);
            return true;
        }
    }
    return false;
}

TEST(WindowsModule, EveryFifthRenderSwapsTheHiddenWindowsBuffers)
{
    WorkingFolder folder("qx-module-flip");
    Host host;
    ASSERT_TRUE(host.load(QX_WINDOWS_MODULE)) << host.loadError();
    ASSERT_TRUE(ReplaceImport(static_cast<HMODULE>(host.module().nativeHandle()), "gdi32.dll", "SwapBuffers",
                              reinterpret_cast<void*>(&CountingSwapBuffers)));
    ASSERT_EQ(host.open(), PF_Err_NONE);
    host.setInput(std::make_shared<World>(16, 8, 8, PixelOrder::ARGB));
    for (int frame = 1; frame <= 12; ++frame)
    {
        Frame rendered;
        ASSERT_EQ(host.renderFrame(rendered), PF_Err_NONE);
        EXPECT_EQ(s_Swaps.load(), frame / 5) << "after frame " << frame;
    }
}

// Two copies of the module (two files, so two modules with their own state, as two effects
// installed side by side) set up on two threads at the same moment: each draws its window class's
// random suffix from the same millisecond, and neither may fail for it.
TEST(WindowsModule, TwoModuleFilesSetUpOnTwoThreadsAtOnceBothSucceed)
{
    fs::path const folder = fs::temp_directory_path() / ("qx-two-modules-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    int const rounds = 16;
    for (int round = 0; round < rounds; ++round)
    {
        Host hosts[2];
        for (int i = 0; i < 2; ++i)
        {
            fs::path const copy = folder / ("round" + std::to_string(round) + "-" + std::to_string(i) + ".aex");
            fs::copy_file(QX_WINDOWS_MODULE, copy);
            ASSERT_TRUE(hosts[i].load(copy.string())) << hosts[i].loadError();
        }
        std::atomic<int> waiting{2};
        PF_Err results[2] = {-1, -1};
        auto setUp = [&](int i)
        {
            // Both threads leave the barrier together.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
            {
            }
            results[i] = hosts[i].globalSetup();
        };
        std::thread first(setUp, 0);
        std::thread second(setUp, 1);
        first.join();
        second.join();
        EXPECT_EQ(results[0], PF_Err_NONE) << "round " << round;
        EXPECT_EQ(results[1], PF_Err_NONE) << "round " << round;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// The module built without the "BLOB" resource, with content written into the working folder: its
// script prints and alerts, one of its shaders does not compile, and its setup() ends in an error.
class ModuleWithoutBlob : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new WorkingFolder("qx-module-no-blob");
        s_Folder->write("config.xml", "<MAJOR_VERSION>3</MAJOR_VERSION><FLAGS>0</FLAGS>");
        s_Folder->write("fx.js", R"(
var red, broken, amount;
function setup()
{
    print("printed");
    alert("alerted");
    amount = QX_initParam("Amount", QX_Type.FLOAT, "Amount");
    red = QX_initShader("red", "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }");
    broken = QX_initShader("broken", "void main() { this is not glsl; }");
    QX_misspelt("a script error is told to no one either");
}
function draw() { QX_renderShader(red, QX_getSequenceRT(), false); }
)");
        s_Host = new Host();
        ASSERT_TRUE(s_Host->load(QX_WINDOWS_MODULE_WITHOUT_BLOB)) << s_Host->loadError();
        // The content comes from outside the module, so its PiPL cannot know the version it gives.
        s_Host->pipl().setChecksAnswer(false);

        // Everything the module writes to the process's standard output and error lands in a file.
        std::fflush(stdout);
        std::fflush(stderr);
        int const savedOut = _dup(1), savedErr = _dup(2);
        FILE* capture = std::fopen("captured.txt", "wb");
        _dup2(_fileno(capture), 1);
        _dup2(_fileno(capture), 2);
        s_SetupResult = s_Host->globalSetup();
        if (s_SetupResult == PF_Err_NONE)
            s_SetupResult = s_Host->paramsSetup();
        std::fflush(stdout);
        std::fflush(stderr);
        _dup2(savedOut, 1);
        _dup2(savedErr, 2);
        std::fclose(capture);
        std::ifstream in("captured.txt", std::ios::binary);
        s_Captured.assign(std::istreambuf_iterator<char>(in), {});
    }
    static void TearDownTestSuite()
    {
        delete s_Host;
        delete s_Folder;
    }

    static WorkingFolder* s_Folder;
    static Host* s_Host;
    static PF_Err s_SetupResult;
    static std::string s_Captured;
};

WorkingFolder* ModuleWithoutBlob::s_Folder = nullptr;
Host* ModuleWithoutBlob::s_Host = nullptr;
PF_Err ModuleWithoutBlob::s_SetupResult = PF_Err_NONE;
std::string ModuleWithoutBlob::s_Captured;

TEST_F(ModuleWithoutBlob, ReadsTheWorkingFolderItsPrintAndAlertWriteNothingAndItsErrorsReachTheHost)
{
    ASSERT_EQ(s_SetupResult, PF_Err_NONE);
    EXPECT_EQ(s_Host->version(), 3u << 19) << "config.xml of the working folder";
    // The parameter declared after print() and alert() exists: both returned normally.
    EXPECT_EQ(s_Host->numParams(), 2);
    // The module has no console: print() and alert() write nothing. Its error lines go to the host
    // stand-in, which writes them to its standard error as the macOS module does itself.
    EXPECT_EQ(s_Captured, "broken.frag:1: error: illegal use of reserved word `this'\n"
                          "broken.frag:1: error: syntax error, unexpected ERROR_TOK\n"
                          "fx.js:10: error in setup(): ReferenceError: identifier 'QX_misspelt' undefined\n");
    EXPECT_EQ(s_Host->effectErrors(), 2);
}

TEST_F(ModuleWithoutBlob, AShaderThatFailsToCompileShowsItsErrorTextInTheFrame)
{
    ASSERT_EQ(s_SetupResult, PF_Err_NONE);
    ASSERT_EQ(s_Host->sequenceSetup(), PF_Err_NONE);
    int const width = 240, height = 120;
    s_Host->setInput(std::make_shared<World>(width, height, 8, PixelOrder::ARGB));
    Frame frame;
    ASSERT_EQ(s_Host->renderFrame(frame), PF_Err_NONE);
    World const& out = frame.m_Output;
    ASSERT_EQ(out.width(), width);

    // White text on transparent black from the top-left corner; draw() (red) did not run.
    int white = 0, firstRow = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            host::Rgba const p = out.pixel(x, y);
            EXPECT_FALSE(p.r > 0.5f && p.g < 0.5f) << "draw() ran at " << x << "," << y;
            if (p.r > 0.5f && p.g > 0.5f && p.b > 0.5f)
            {
                ++white;
                firstRow = std::min(firstRow, y);
            }
        }
    EXPECT_GT(white, 50);
    EXPECT_LT(firstRow, 16);
    ASSERT_EQ(s_Host->sequenceSetdown(), PF_Err_NONE);
}

} // namespace
