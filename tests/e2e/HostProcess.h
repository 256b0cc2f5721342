#pragma once
// qx_host run as a process of its own on a scenario bundle: its exit code, what it said on standard
// error and the frames it wrote. Its address space is limited, so that whatever a fault makes it
// ask for, it cannot take the machine's memory (and the script's default memory budget is a
// quarter of that limit). A sanitized program cannot start with its address space limited: there
// it runs without the limit.

#include "ScenarioBundle.h"

#include "host/PngFile.h"
#include "host/World.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2e
{

struct HostProcess
{
    // The exit code; -1 when the process did not end normally (a signal).
    int m_Exit = -1;
    std::string m_Errors;
    // Each frame of the run in order; a frame that was not written is an empty world.
    std::vector<host::World> m_Frames;
    // The most memory resident in any process this test process has waited for, in kilobytes: this
    // run's or an earlier one's, whichever was larger.
    long m_PeakResidentKb = 0;

    // How many lines of standard error hold the text.
    int linesWith(std::string const& text) const
    {
        std::istringstream lines(m_Errors);
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.find(text) != std::string::npos;
        return count;
    }
};

// Address space the process gets, in kilobytes: room for the GL driver's threads and a frame,
// far less than a frame or buffer of the sizes the tests provoke.
constexpr long kHostAddressSpaceKb = 3L << 20;

inline std::string Quoted(std::filesystem::path const& path)
{
    return "'" + path.string() + "'";
}

// Renders frames 0 to lastFrame of the input through the bundle's module. environment holds
// NAME=value settings for the process, options further qx_host options.
inline HostProcess RunHost(ScenarioBundle const& bundle, host::World const& input, std::string const& environment = "",
                           std::string const& options = "", int lastFrame = 1)
{
    std::filesystem::path const folder = bundle.folder().parent_path();
    std::string error;
    EXPECT_TRUE(host::PngFile::Write((folder / "in.png").string(), input, error)) << error;
#if defined(QX_SANITIZED)
    std::string const limit;
#else
    std::string const limit = "ulimit -v " + std::to_string(kHostAddressSpaceKb) + "; ";
#endif
    std::string const command = limit + "exec env -u DISPLAY " + environment + " " + Quoted(QX_HOST_PROGRAM) +
                                " --frames 0-" + std::to_string(lastFrame) + " " + options + " " +
                                Quoted(bundle.modulePath()) + " " + Quoted(folder / "in.png") + " " +
                                Quoted(folder / "out.png") + " 2>" + Quoted(folder / "err.txt");
    HostProcess run;
    int const status = std::system(("bash -c " + Quoted(command)).c_str());
    if (WIFEXITED(status))
        run.m_Exit = WEXITSTATUS(status);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    run.m_PeakResidentKb = usage.ru_maxrss;
    std::ifstream said(folder / "err.txt");
    std::stringstream text;
    text << said.rdbuf();
    run.m_Errors = text.str();
    for (int frame = 0; frame <= lastFrame; ++frame)
    {
        char name[32];
        std::snprintf(name, sizeof name, "out-%04d.png", frame);
        host::World world;
        if (!host::PngFile::Read((folder / name).string(), world, error))
            world = host::World();
        run.m_Frames.push_back(std::move(world));
    }
    return run;
}

} // namespace e2e
