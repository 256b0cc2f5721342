// qx_host when the memory for a frame is not there: one line on standard error and exit code 1,
// never an abort. The program runs with its address space limited, and asks for a frame larger
// than that.

#include "host/PngFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

std::string Quoted(fs::path const& path)
{
    return "'" + path.string() + "'";
}

TEST(HostOutOfMemory, EndsWithALineAndExitCodeOne)
{
    char folderName[] = "/tmp/qx-oom-XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    fs::path const folder = folderName;
    std::string error;
    ASSERT_TRUE(host::PngFile::Write((folder / "in.png").string(), host::World(4, 4, 8, host::PixelOrder::ARGB), error))
        << error;

    // 16384 x 16384 pixels of 4 bytes need 1 GB; the program gets 800 MB of address space.
    std::string const command = "ulimit -v 800000; " + Quoted(QX_HOST_PROGRAM) + " --size 16384x16384 " +
                                Quoted(QX_BUNDLE_MODULE) + " " + Quoted(folder / "in.png") + " " +
                                Quoted(folder / "out.png") + " 2>" + Quoted(folder / "err.txt");
    int const status = std::system(("bash -c " + Quoted(command)).c_str());
    std::ifstream errIn(folder / "err.txt");
    std::stringstream said;
    said << errIn.rdbuf();
    fs::remove_all(folder);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal; it said: " << said.str();
    EXPECT_EQ(WEXITSTATUS(status), 1) << said.str();
    EXPECT_EQ(said.str(), "qx_host: out of memory\n");
}

} // namespace
