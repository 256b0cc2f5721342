// qx_host.exe under wine without an X display: WGL has nothing to draw through, so no module can set
// up; the host says what is missing and how to get it rather than only the module's error code.

#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

struct Run
{
    int m_Exit = -1;
    std::string m_Output;
};

// This process's environment as a block for CreateProcessW, without DISPLAY when withDisplay is false.
std::vector<wchar_t> Environment(bool withDisplay)
{
    std::vector<wchar_t> block;
    wchar_t* const strings = GetEnvironmentStringsW();
    for (wchar_t const* entry = strings; *entry; entry += std::wcslen(entry) + 1)
    {
        std::wstring name(entry, std::wcscspn(entry, L"="));
        for (wchar_t& c : name)
            c = wchar_t(std::towupper(c));
        if (!withDisplay && name == L"DISPLAY")
            continue;
        block.insert(block.end(), entry, entry + std::wcslen(entry) + 1);
    }
    FreeEnvironmentStringsW(strings);
    block.push_back(L'\0');
    return block;
}

// Runs qx_host.exe with arguments, its standard output and error together in a file of folder.
Run RunHost(std::string const& arguments, bool withDisplay, fs::path const& folder)
{
    fs::path const captured = folder / "captured.txt";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE const file = CreateFileW(captured.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    Run run;
    if (file == INVALID_HANDLE_VALUE)
        return run;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = file;
    startup.hStdError = file;
    std::string const narrow = std::string("\"") + QX_HOST + "\" " + arguments;
    std::wstring commandLine(narrow.begin(), narrow.end());
    std::vector<wchar_t> environment = Environment(withDisplay);
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, environment.data(),
                       nullptr, &startup, &process))
    {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.m_Exit = int(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(file);
    std::ifstream in(captured, std::ios::binary);
    run.m_Output.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

// A folder of this test's own, removed again at the end.
class QxHostUnderWine : public testing::Test
{
protected:
    void SetUp() override
    {
        for (unsigned serial = 0;; ++serial)
        {
            m_Folder = fs::temp_directory_path() /
                       ("qx-host-display-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial));
            if (fs::create_directories(m_Folder))
                break;
        }
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_Folder, ignored);
    }
    fs::path m_Folder;
};

TEST_F(QxHostUnderWine, SaysTheXDisplayIsMissingAndHowToGetOne)
{
    ASSERT_NE(GetEnvironmentVariableA("DISPLAY", nullptr, 0), 0u) << "the tests run on an X display";
    std::string const module = std::string(" \"") + QX_WINDOWS_MODULE + "\"";
    std::string const png = " \"" + (m_Folder / "panel.png").string() + "\"";
    struct Case
    {
        char const* name;
        std::string arguments;
    };
    for (Case const& c :
         {Case{"--list", "--list" + module}, Case{"--options-panel", "--options-panel 40x30" + module + png}})
    {
        Run const without = RunHost(c.arguments, false, m_Folder);
        EXPECT_EQ(without.m_Exit, 1) << c.name << ": " << without.m_Output;
        EXPECT_NE(without.m_Output.find("GLOBAL_SETUP returned error"), std::string::npos) << c.name;
        EXPECT_NE(without.m_Output.find("WGL under wine needs an X display, and DISPLAY is not set"), std::string::npos)
            << c.name << ": " << without.m_Output;
        EXPECT_NE(without.m_Output.find("bash scripts/with-xvfb.sh wine"), std::string::npos) << c.name;

        // On a display the same command sets up, and says nothing of displays.
        Run const with = RunHost(c.arguments, true, m_Folder);
        EXPECT_EQ(with.m_Exit, 0) << c.name << ": " << with.m_Output;
        EXPECT_EQ(with.m_Output.find("X display"), std::string::npos) << c.name;
    }
}

TEST_F(QxHostUnderWine, HelpListsTheOptionsPanel)
{
    Run const help = RunHost("--help", false, m_Folder);
    EXPECT_EQ(help.m_Exit, 0);
    EXPECT_NE(help.m_Output.find("--options-panel WxH MODULE OUTPUT.png"), std::string::npos) << help.m_Output;
}

} // namespace
