// qx_host.exe renders through the Windows module under wine what the Linux host renders through
// the Linux bundle: the shipped effect at every depth in both hosts, and a chain of fed-back
// frames. The frames must agree sample for sample; the Linux ones are rendered first by
// linux-frames.sh from the same list of cases. A module built with content of its own shows the
// points it was handed at a downsample.

#include <windows.h>

#include "host/PngCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

// Runs the program with the command line, in the folder when one is given, and waits for it; its
// exit code, or -1 when it did not start. What it writes to standard error lands in errors.
int RunProgram(std::string commandLine, std::string& errors, char const* folderToRunIn = nullptr)
{
    char folder[MAX_PATH];
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "qxe", 0, path);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = file;
    PROCESS_INFORMATION process = {};
    int code = -1;
    if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, folderToRunIn, &startup, &process))
    {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        code = int(exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(file);
    std::ifstream in(path, std::ios::binary);
    errors.assign(std::istreambuf_iterator<char>(in), {});
    in.close();
    DeleteFileA(path);
    return code;
}

std::string HostCommand(std::string const& options, std::string const& module, std::string const& output)
{
    return std::string("\"") + QX_HOST + "\" " + options + " \"" + module + "\" \"" + QX_LINUX_FRAMES +
           "/input.png\" \"" + output + "\"";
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
    std::string const command = HostCommand(c.m_Options, module, output);
    std::string errors;
    ASSERT_EQ(RunProgram(command, errors), 0) << command << "\n" << errors;
    // The content comes from the module's own resource: nothing to warn about.
    EXPECT_EQ(errors, "") << command;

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

TEST(QxHostExe, WarnsOfAModuleThatCarriesNoContentBlob)
{
    std::string const output = std::string(QX_WINDOWS_FRAMES) + "/without-blob.png";
    CreateDirectoryA(QX_WINDOWS_FRAMES, nullptr);
    std::string errors;
    RunProgram(HostCommand("--bits 8", QX_WINDOWS_MODULE_WITHOUT_BLOB, output), errors);
    EXPECT_EQ(errors.rfind("qx_host: warning: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("carries no content blob (RCDATA resource \"BLOB\")"), std::string::npos) << errors;
}

// The module's lines alone, each ending in a line feed (standard error is a text stream on Windows),
// without the host's own: its warning of the missing blob, and the progress it reports when a run
// takes a while.
std::string EffectLines(std::string const& text)
{
    std::istringstream lines(text);
    std::string kept, line;
    while (std::getline(lines, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("qx_host: ", 0) != 0)
            kept += line + "\n";
    }
    return kept;
}

// A frame the effect could not render is still written, so its error overlay can be seen, but the
// exit status says the effect failed; a good render ends with 0 (the frame cases above).
TEST(QxHostExe, ExitsWithThreeWhenTheEffectFailedAndStillWritesTheFrame)
{
    std::string const output = std::string(QX_WINDOWS_FRAMES) + "/broken.png";
    CreateDirectoryA(QX_WINDOWS_FRAMES, nullptr);
    DeleteFileA(output.c_str());
    std::string errors;
    std::string const command = HostCommand("--bits 8", QX_BROKEN_MODULE, output);
    EXPECT_EQ(RunProgram(command, errors), 3) << command << "\n" << errors;
    // The module has no console: the host writes the lines it hands over, as the Linux host does.
    EXPECT_EQ(EffectLines(errors), "missing.frag: error: Shader file not found or shader is empty!\n");
    PngCodec::Image frame;
    std::string error;
    EXPECT_TRUE(PngCodec::Decode(output, frame, error)) << error;
}

// A module built from a content folder of its own runs that content: its PiPL is made from the
// folder's configuration too, or the host would refuse a version it does not state. A point given in
// full-resolution pixels reaches its script in the downsampled frame's pixels, and with RemoveScale
// as given, as from the Linux host.
TEST(QxHostExe, RunsTheContentItsModuleWasBuiltFromAndHandsPointsInTheFramesPixels)
{
    struct Case
    {
        char const* m_Downsample;
        int m_PlainX, m_PlainY;
    } const cases[] = {{"1", 80, 48}, {"2", 40, 24}, {"4", 20, 12}, {"4,2", 20, 24}};
    CreateDirectoryA(QX_WINDOWS_FRAMES, nullptr);
    std::string const output = std::string(QX_WINDOWS_FRAMES) + "/points.png";
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.m_Downsample);
        DeleteFileA(output.c_str());
        std::string const command =
            HostCommand(std::string("--downsample ") + c.m_Downsample + " --param Plain=80,48 --param Full=80,48",
                        QX_POINTS_MODULE, output);
        std::string errors;
        ASSERT_EQ(RunProgram(command, errors), 0) << command << "\n" << errors;
        EXPECT_EQ(errors, "");
        PngCodec::Image frame;
        std::string error;
        ASSERT_TRUE(PngCodec::Decode(output, frame, error)) << error;
        ASSERT_EQ(frame.m_Depth, 8);
        // Red and green of the first pixel (Plain) and of the last of the first row (Full).
        unsigned char const* plain = &frame.m_Samples[0];
        unsigned char const* full = &frame.m_Samples[(frame.m_Width - 1) * 4];
        EXPECT_EQ(plain[0], c.m_PlainX);
        EXPECT_EQ(plain[1], c.m_PlainY);
        EXPECT_EQ(full[0], 80);
        EXPECT_EQ(full[1], 48);
    }
}

// A folder of its own under the temporary folder.
std::string NewFolder()
{
    char folder[MAX_PATH];
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "qxc", 0, path);
    DeleteFileA(path);
    CreateDirectoryA(path, nullptr);
    return path;
}

struct Broken
{
    char const* m_What;
    // The script, or null for content without one.
    char const* m_Script;
    char const* m_Options;
    // What the Linux host writes for the same content.
    std::string m_Said;
};

// Broken contents as authors make them, read from plain files by the module without a blob: each
// ends with exit 3, the frame written, and the lines the Linux host writes for the same content.
TEST(QxHostExe, TellsTheErrorsOfBrokenContentAsTheLinuxHostDoes)
{
    std::string const huge = "fx.js: error in draw(): " + std::string(1 << 20, 'x');
    Broken const cases[] = {
        {"throw in draw()", "function setup() {}\nfunction draw() {\n  throw new Error(\"draw gave up\");\n}\n", "",
         "fx.js:3: error in draw(): Error: draw gave up\n"},
        {"throw in setup()", "function setup() {\n  throw new Error(\"setup gave up\");\n}\nfunction draw() {}\n", "",
         "fx.js:2: error in setup(): Error: setup gave up\n"},
        {"shader that does not compile",
         "var bad;\nfunction setup() { bad = QX_initShader(\"bad\", \"void main() { this is not glsl; }\"); }\n"
         "function draw() { QX_renderShader(bad, QX_getSequenceRT(), false); }\n",
         "",
         "bad.frag:1: error: illegal use of reserved word `this'\n"
         "bad.frag:1: error: syntax error, unexpected ERROR_TOK\n"},
        {"no fx.js", nullptr, "", "fx.js: error while loading: the effect's content has no fx.js, or it is empty\n"},
        {"empty fx.js", "", "", "fx.js: error while loading: the effect's content has no fx.js, or it is empty\n"},
        {"syntax error", "var broken = ;\nfunction setup() {}\nfunction draw() {}\n", "",
         "fx.js:1: error while loading: SyntaxError: empty expression not allowed\n"
         "fx.js: error: the script has no draw(), preRender(), updateUIFlags(); the host's calls of them do "
         "nothing\n"},
        {"missing shader file",
         "var gone;\nfunction setup() { gone = QX_initShader(\"gone\"); }\n"
         "function draw() { QX_renderShader(gone, QX_getSequenceRT(), false); }\n",
         "", "gone.frag: error: Shader file not found or shader is empty!\n"},
        {"throw in every frame of a range",
         "function setup() {}\nfunction draw() {\n  throw new Error(\"draw gave up\");\n}\n", "--frames 0-1 ",
         "frame 0: fx.js:3: error in draw(): Error: draw gave up\n"
         "frame 1: fx.js:3: error in draw(): Error: draw gave up\n"},
        {"a regular expression nested past the thread's stack",
         "function setup() {}\nfunction draw() {\n  new RegExp(\"(?:\".repeat(9990) + \"a\" + "
         "\")\".repeat(9990));\n}\n",
         "", "fx.js:3: error in draw(): RangeError: C stack depth limit\n"},
        {"a getter in place of draw()",
         "function setup() {}\nfunction preRender() {}\nfunction updateUIFlags() {}\n"
         "Object.defineProperty(this, \"draw\", { get: function () { throw new Error(\"x\"); } });\n",
         "", "fx.js:4: error while loading: Error: x\n"},
        {"an output wider than the graphics driver's largest texture",
         "function setup() {}\nfunction preRender(w, h) { QX_setOutputExtent(20000, 64); }\nfunction draw() {}\n",
         "--host ppro ",
         "fx.js: error in preRender(): QX_setOutputExtent: an output of 20000 x 64 pixels is more than the graphics "
         "driver can render (each side at most 16384 pixels); the frame keeps the layer's size\n"},
        {"a megabyte thrown",
         "function setup() {}\nfunction draw() {\n  var s = \"x\";\n  for (var i = 0; i < 20; ++i) s += s;\n  throw "
         "s;\n}\n",
         "", huge.substr(0, 4096) + " [... " + std::to_string(huge.size() - 4096) + " more bytes left out]\n"},
    };
    for (Broken const& c : cases)
    {
        std::string const folder = NewFolder();
        CopyFileA(QX_SHIPPED_CONFIG, (folder + "\\config.xml").c_str(), FALSE);
        if (c.m_Script)
            std::ofstream(folder + "\\fx.js", std::ios::binary) << c.m_Script;
        std::string const output = folder + "\\out.png";
        std::string const command =
            HostCommand(std::string(c.m_Options) + "--bits 8", QX_WINDOWS_MODULE_WITHOUT_BLOB, output);
        std::string errors;
        EXPECT_EQ(RunProgram(command, errors, folder.c_str()), 3) << c.m_What << "\n" << errors;
        EXPECT_EQ(EffectLines(errors), c.m_Said) << c.m_What;
        bool const range = std::string(c.m_Options).find("--frames") != std::string::npos;
        std::string const written = range ? folder + "\\out-0001.png" : output;
        PngCodec::Image frame;
        std::string error;
        EXPECT_TRUE(PngCodec::Decode(written, frame, error)) << c.m_What << ": " << error;
        std::filesystem::remove_all(folder);
    }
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
