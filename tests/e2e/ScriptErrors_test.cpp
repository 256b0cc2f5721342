// The command-line host runs effects whose script fails: a syntax error, a throw in draw(), a
// misspelt native in setup() and a draw() stopped by the time bound. Each error is one line on
// standard error naming the line of fx.js and the callback; the process ends normally and the frame
// is what the script made up to the error, the same as the script without its fault renders.

#include "EffectScenario.h"
#include "SamePixels.h"
#include "ScenarioBundle.h"

#include "host/PngFile.h"
#include "host/World.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

using host::PixelOrder;
using host::PngFile;
using host::Rgba;
using host::World;

std::string Quoted(std::filesystem::path const& path)
{
    return "'" + path.string() + "'";
}

struct HostRun
{
    int m_Status = -1;
    std::string m_Errors;
    World m_Frame;
};

// qx_host on an effect made of this script and a shader that fills the frame with one colour.
HostRun RunHost(std::string const& script, std::string const& options = "")
{
    e2e::ScenarioBundle bundle;
    bundle.setContent({{"config.xml", e2e::Config()},
                       {"fx.js", script},
                       {"fill.frag", "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }\n"}});
    std::filesystem::path const folder = bundle.folder().parent_path();
    World input(8, 4, 8, PixelOrder::ARGB);
    input.fill(Rgba{0.2f, 0.4f, 0.6f, 1.0f});
    std::string error;
    EXPECT_TRUE(PngFile::Write((folder / "in.png").string(), input, error)) << error;

    std::string const command = "env -u DISPLAY QX_SCRIPT_TIMEOUT=0.5 " + Quoted(QX_HOST_PROGRAM) + " " + options +
                                " " + Quoted(bundle.modulePath()) + " " + Quoted(folder / "in.png") + " " +
                                Quoted(folder / "out.png") + " 2>" + Quoted(folder / "err.txt");
    HostRun run;
    run.m_Status = std::system(command.c_str());
    std::ifstream said(folder / "err.txt");
    std::stringstream text;
    text << said.rdbuf();
    run.m_Errors = text.str();
    std::filesystem::path const written = options.empty() ? folder / "out.png" : folder / "out-0002.png";
    EXPECT_TRUE(PngFile::Read(written.string(), run.m_Frame, error)) << error;
    return run;
}

// The script's lines with each line feed turned into the given line end.
std::string WithLineEnds(std::string const& text, std::string const& end)
{
    std::string result;
    for (char c : text)
        result += c == '\n' ? end : std::string(1, c);
    return result;
}

struct Fault
{
    char const* what;
    // The faulty script, and the same script without its fault.
    std::string script;
    std::string clean;
    // The one line written to standard error.
    std::string said;
};

Fault const kFaults[] = {
    {"syntax error",
     "var fill;\nfunction setup() { fill = QX_initShader(\"fill\"); }\nvar broken = ;\n"
     "function draw() { QX_renderShader(fill, QX_getSequenceRT(), false); }\n",
     "",
     // Nothing of the script ran, so no callback exists, the defaults neither.
     // The callbacks are said to be missing once, not at every call.
     "fx.js:3: error while loading: SyntaxError: empty expression not allowed\n"
     "fx.js: error: the script has no draw(), preRender(), updateUIFlags(); the host's calls of them do "
     "nothing\n"},
    {"throw in draw()",
     "var fill;\nfunction setup() { fill = QX_initShader(\"fill\"); }\nfunction draw() {\n"
     "  QX_renderShader(fill, QX_getSequenceRT(), false);\n  throw new Error(\"draw gave up\");\n}\n",
     "var fill;\nfunction setup() { fill = QX_initShader(\"fill\"); }\nfunction draw() {\n"
     "  QX_renderShader(fill, QX_getSequenceRT(), false);\n}\n",
     "fx.js:5: error in draw(): Error: draw gave up\n"},
    {"misspelt native in setup()",
     "var fill;\nfunction setup() {\n  fill = QX_initShader(\"fill\");\n  QX_initShadr(\"other\");\n}\n"
     "function draw() { QX_renderShader(fill, QX_getSequenceRT(), false); }\n",
     "var fill;\nfunction setup() {\n  fill = QX_initShader(\"fill\");\n}\n"
     "function draw() { QX_renderShader(fill, QX_getSequenceRT(), false); }\n",
     "fx.js:4: error in setup(): ReferenceError: identifier 'QX_initShadr' undefined\n"},
    {"endless draw()",
     "var fill;\nfunction setup() { fill = QX_initShader(\"fill\"); }\n\nfunction draw() {\n  for (;;) {}\n}\n",
     "var fill;\nfunction setup() { fill = QX_initShader(\"fill\"); }\nfunction draw() {}\n",
     "fx.js:5: error in draw(): RangeError: script time bound passed\n"},
};

TEST(ScriptErrors, QxHostShowsEachErrorWithItsLineAndCallback)
{
    for (Fault const& fault : kFaults)
    {
        // The frame is written, and the run ends with the status of an effect that met an error.
        HostRun const faulty = RunHost(fault.script);
        EXPECT_EQ(faulty.m_Status, 3 << 8) << fault.what << "\n" << faulty.m_Errors;
        EXPECT_EQ(faulty.m_Errors, fault.said) << fault.what;

        HostRun const clean = RunHost(fault.clean);
        EXPECT_EQ(clean.m_Errors, fault.clean.empty()
                                      ? "fx.js: error while loading: the effect's content has no fx.js, "
                                        "or it is empty\n"
                                      : "")
            << fault.what;
        EXPECT_EQ(clean.m_Status, fault.clean.empty() ? 3 << 8 : 0) << fault.what;
        EXPECT_TRUE(e2e::SamePixels(faulty.m_Frame, clean.m_Frame)) << fault.what;
    }
}

// A shader whose file the content lacks is told once, naming the file, however many frames run.
TEST(ScriptErrors, AMissingShaderFileIsToldOnceAndFailsTheRun)
{
    HostRun const run = RunHost("var gone;\nfunction setup() { gone = QX_initShader(\"gone\"); }\n"
                                "function draw() { QX_renderShader(gone, QX_getSequenceRT(), false); }\n",
                                "--frames 0-2");
    EXPECT_EQ(run.m_Status, 3 << 8) << run.m_Errors;
    // A frame slower than a second (a busy machine) adds the host's progress line: only the errors count.
    std::string errors;
    std::istringstream lines(run.m_Errors);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("qx_host: frame ", 0) != 0)
            errors += line + "\n";
    EXPECT_EQ(errors, "gone.frag: error: Shader file not found or shader is empty!\n");
}

// The text without the progress lines that qx_host writes on a slow machine ("qx_host: frame 1
// written (2 of 3, 1.0 s)").
std::string WithoutProgress(std::string const& text)
{
    std::istringstream lines(text);
    std::string kept, line;
    while (std::getline(lines, line))
        if (!(line.rfind("qx_host: frame ", 0) == 0 && line.find(" written (") != std::string::npos))
            kept += line + "\n";
    return kept;
}

// In a run of several frames each line names the frame it came from: here draw() throws at the odd
// frames only. A thrown value of any size is told in a few kilobytes, saying how much was left out.
TEST(ScriptErrors, EachLineOfAFrameRangeNamesItsFrameAndALongOneIsCut)
{
    std::string const odd = "var fill;\nfunction setup() { fill = QX_initShader(\"fill\"); }\nfunction draw() {\n"
                            "  QX_renderShader(fill, QX_getSequenceRT(), false);\n"
                            "  if (Math.round(QX_getTime() * 25) % 2) throw new Error(\"odd frame\");\n}\n";
    HostRun const range = RunHost(odd, "--frames 0-3");
    EXPECT_EQ(range.m_Status, 3 << 8) << range.m_Errors;
    EXPECT_EQ(WithoutProgress(range.m_Errors), "frame 1: fx.js:5: error in draw(): Error: odd frame\n"
                                               "frame 3: fx.js:5: error in draw(): Error: odd frame\n");

    // A megabyte string thrown at each of three frames.
    std::string const huge = "var fill;\nfunction setup() { fill = QX_initShader(\"fill\"); }\nfunction draw() {\n"
                             "  QX_renderShader(fill, QX_getSequenceRT(), false);\n"
                             "  var s = \"x\";\n  for (var i = 0; i < 20; ++i) s += s;\n  throw s;\n}\n";
    HostRun const cut = RunHost(huge, "--frames 0-2");
    EXPECT_EQ(cut.m_Status, 3 << 8);
    std::string line = "fx.js: error in draw(): " + std::string(1048576, 'x');
    std::string const said =
        line.substr(0, 4096) + " [... " + std::to_string(line.size() - 4096) + " more bytes left out]\n";
    EXPECT_EQ(WithoutProgress(cut.m_Errors), "frame 0: " + said + "frame 1: " + said + "frame 2: " + said);
    // The frame is still written, as the script drew it before the throw.
    EXPECT_EQ(cut.m_Frame.width(), 8);
}

// The line is the author's in a script whose lines end in a carriage return, alone or before a line
// feed, as well.
TEST(ScriptErrors, LinesCountInEveryLineEndStyle)
{
    Fault const& fault = kFaults[1];
    for (char const* end : {"\r", "\r\n"})
    {
        HostRun const faulty = RunHost(WithLineEnds(fault.script, end));
        EXPECT_EQ(faulty.m_Errors, fault.said) << (end[1] ? "CR LF" : "CR");
    }
}

} // namespace
