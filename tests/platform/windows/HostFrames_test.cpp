// qx_host.exe renders through the Windows module under wine what the Linux host renders through
// the Linux bundle: the shipped effect at every depth in both hosts, and a chain of fed-back
// frames. The frames must agree sample for sample; the Linux ones are rendered first by
// linux-frames.sh from the same list of cases.

#include <windows.h>

#include "host/PngCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using host::PngCodec;

struct FrameCase
{
    std::string m_Name;
    std::string m_Effect;
    std::string m_Options;
};

std::vector<FrameCase> ReadCases()
{
    std::vector<FrameCase> cases;
    std::ifstream in(QX_FRAME_CASES);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        FrameCase c;
        if (std::getline(fields, c.m_Name, '|') && std::getline(fields, c.m_Effect, '|') &&
            std::getline(fields, c.m_Options))
            cases.push_back(c);
    }
    return cases;
}

// Runs the program with the command line and waits for it; its exit code, or -1 when it did not start.
int RunProgram(std::string commandLine)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return int(code);
}

void PrintTo(FrameCase const& c, std::ostream* out)
{
    *out << c.m_Name << " (" << c.m_Options << ")";
}

class HostFrames : public testing::TestWithParam<FrameCase>
{
};

TEST_P(HostFrames, EqualTheLinuxBundlesFrames)
{
    FrameCase const& c = GetParam();
    std::string const reference = std::string(QX_LINUX_FRAMES) + "/" + c.m_Name + ".png";
    std::string const output = std::string(QX_WINDOWS_FRAMES) + "/" + c.m_Name + ".png";
    CreateDirectoryA(QX_WINDOWS_FRAMES, nullptr);
    DeleteFileA(output.c_str());
    std::string const module = c.m_Effect == "feedback" ? QX_FEEDBACK_MODULE : QX_WINDOWS_MODULE;
    std::string const command = std::string("\"") + QX_HOST + "\" " + c.m_Options + " \"" + module + "\" \"" +
                                QX_LINUX_FRAMES + "/input.png\" \"" + output + "\"";
    ASSERT_EQ(RunProgram(command), 0) << command;

    PngCodec::Image onLinux, windows;
    std::string error;
    ASSERT_TRUE(PngCodec::Decode(reference, onLinux, error)) << error;
    ASSERT_TRUE(PngCodec::Decode(output, windows, error)) << error;
    ASSERT_EQ(windows.m_Width, onLinux.m_Width);
    ASSERT_EQ(windows.m_Height, onLinux.m_Height);
    ASSERT_EQ(windows.m_Depth, onLinux.m_Depth);
    size_t differing = 0;
    for (size_t i = 0; i < onLinux.m_Samples.size(); ++i)
        differing += windows.m_Samples[i] != onLinux.m_Samples[i];
    EXPECT_EQ(differing, 0u) << "bytes of " << onLinux.m_Samples.size() << " differ";
}

INSTANTIATE_TEST_SUITE_P(, HostFrames, testing::ValuesIn(ReadCases()),
                         [](testing::TestParamInfo<FrameCase> const& info)
                         {
                             std::string name = info.param.m_Name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
