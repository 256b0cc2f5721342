// scripts/test-windows.sh run by hand without a display, or with a DISPLAY that names no X server
// that answers: the module's set-up needs one (WGL under wine draws through X), so the script starts
// an X server of its own, or, with none to start, stops at once and says what to run. The script runs here with a PATH of stand-ins, so that it gets no
// further than the build step it would start next.

#include "tests/tools/BlobFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace
{

namespace fs = std::filesystem;

// The script's exit status and what it wrote, run with DISPLAY set to display (unset when empty) and
// only the tools in bin.
int RunScript(fs::path const& bin, std::string const& display, std::string& said)
{
    std::string const command = "env " + (display.empty() ? "-u DISPLAY" : "DISPLAY=" + display) +
                                " PATH=" + bin.string() + " /bin/bash " QX_SOURCE_DIR "/scripts/test-windows.sh 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        said.append(buffer, n);
    int const status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunWithoutDisplay(fs::path const& bin, std::string& said)
{
    return RunScript(bin, "", said);
}

void Link(fs::path const& bin, char const* tool)
{
    for (char const* dir : {"/usr/bin", "/bin"})
        if (fs::exists(fs::path(dir) / tool))
        {
            fs::create_symlink(fs::path(dir) / tool, bin / tool);
            return;
        }
    FAIL() << tool << " not found";
}

void Script(fs::path const& path, std::string const& text)
{
    std::ofstream(path) << "#!/bin/bash\n" << text;
    fs::permissions(path, fs::perms::owner_all);
}

TEST(TestWindowsScript, WithoutADisplayOrAnXServerStopsAtOnceSayingWhatToRun)
{
    BlobFixtures::ScratchFolder folder;
    fs::path const bin = folder / "bin";
    fs::create_directories(bin);
    Link(bin, "dirname");
    // cmake would be the next step: reaching it means the script went on without a display.
    Script(bin / "cmake", "echo cmake ran >&2; exit 3\n");

    std::string said;
    EXPECT_EQ(RunWithoutDisplay(bin, said), 1) << said;
    EXPECT_NE(said.find("then bash scripts/with-xvfb.sh bash scripts/test-windows.sh"), std::string::npos) << said;
    EXPECT_EQ(said.find("cmake ran"), std::string::npos) << said;
}

TEST(TestWindowsScript, WithoutADisplayRunsOnAnXServerOfItsOwn)
{
    BlobFixtures::ScratchFolder folder;
    fs::path const bin = folder / "bin";
    fs::create_directories(bin);
    for (char const* tool : {"bash", "dirname", "mktemp", "wc", "tr", "seq", "sleep", "rm"})
        Link(bin, tool);
    // An X server that answers on display 77 at once, as Xvfb -displayfd does once it is ready.
    Script(bin / "Xvfb", "echo 77 >&3\nexec sleep 30\n");
    Script(bin / "cmake", "echo \"cmake ran on display $DISPLAY\" >&2; exit 3\n");

    std::string said;
    EXPECT_EQ(RunWithoutDisplay(bin, said), 3) << said;
    EXPECT_NE(said.find("cmake ran on display :77"), std::string::npos) << said;
}

TEST(TestWindowsScript, ADisplayWithNoXServerIsNamedAndReplacedOrStopsTheRun)
{
    struct Case
    {
        char const* m_Display;
        bool m_Xvfb;
        int m_Status;
        char const* m_Said;
    };
    Case const cases[] = {
        // :99 names a server that has ended: an X server of its own takes its place.
        {":99", true, 3, "cmake ran on display :77"},
        {":99", false, 1, "then bash scripts/with-xvfb.sh bash scripts/test-windows.sh"},
        // :77 answers: the run goes on there.
        {":77", false, 3, "cmake ran on display :77"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string("DISPLAY=") + c.m_Display + (c.m_Xvfb ? " with Xvfb" : " without Xvfb"));
        BlobFixtures::ScratchFolder folder;
        fs::path const bin = folder / "bin";
        fs::create_directories(bin);
        for (char const* tool : {"bash", "dirname", "mktemp", "wc", "tr", "seq", "sleep", "rm"})
            Link(bin, tool);
        // Only display 77 has a server that answers.
        Script(bin / "xdpyinfo", "[ \"$DISPLAY\" = :77 ]\n");
        if (c.m_Xvfb)
            Script(bin / "Xvfb", "echo 77 >&3\nexec sleep 30\n");
        Script(bin / "cmake", "echo \"cmake ran on display $DISPLAY\" >&2; exit 3\n");

        std::string said;
        EXPECT_EQ(RunScript(bin, c.m_Display, said), c.m_Status) << said;
        EXPECT_NE(said.find(c.m_Said), std::string::npos) << said;
        bool const dead = std::string(c.m_Display) == ":99";
        EXPECT_EQ(said.find("DISPLAY=:99 names no X server that answers") != std::string::npos, dead) << said;
        if (c.m_Status == 1)
        {
            EXPECT_EQ(said.find("cmake ran"), std::string::npos) << said;
        }
    }
}

} // namespace
