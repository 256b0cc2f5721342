/*
 * Turns the arguments of qx_host into Options and renders as a host would. Run calls Parse first.
 * It then reads the input PNG, loads the module, sets the render settings and the time fields of
 * PF_InData, and opens the host, which sends the setup commands. Next it applies each --param and
 * --layer, and either lists the parameters or renders every frame asked for and writes each one as
 * PNG. The locals rendering and renderingFrames are shared with the effect-error hook, and due()
 * is shared by both kinds of progress line. Parse's time checks are what let Run turn frames into
 * 32-bit time values without checking them again.
 */
#include "host/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <iomanip>
#include <map>
#include <chrono>
#include <memory>
#include <numeric>
#include <sstream>

#include "host/ContentBlob.h"
#include "host/SuiteRefusal.h"
#include "host/PngFile.h"
#if defined(_WIN32)
#include "host/windows/WineDisplay.h"
#endif

namespace host
{

namespace
{

// Printed to out for --help, and to err after a parse error that sets m_ShowUsage. The exit
// statuses it lists are the ones Run returns.
const char* const kUsage =
    "usage: qx_host [options] MODULE INPUT.png OUTPUT.png\n"
    "       qx_host --list [options] MODULE\n"
#if defined(_WIN32)
    "       qx_host --options-panel WxH MODULE OUTPUT.png  (the Windows module's options panel as PNG)\n"
#endif
    "Applies the effect MODULE to INPUT.png as a host would and writes the rendered frame as PNG.\n"
    "  --host ae|ppro          the host to play: After Effects (default) or Premiere Pro\n"
    "  --bits 8|16|32          bits per channel (default 8); 16 and 32 write 16-bit PNG\n"
    "  --size WxH              scale the input layer to this size first\n"
    "  --frame N               the frame's time as a frame number (default 0)\n"
    "  --frames A-B            frames A to B in one run, OUTPUT.png naming each with its number:\n"
    "                          out.png becomes out-0000.png, out-0001.png, ...\n"
    "  --time SECONDS          the frame's time in seconds\n"
    "  --fps N                 frames per second, the time scale (default 25; 29.97 and the like\n"
    "                          are taken as written)\n"
    "  --downsample N | X,Y    render at 1/N of the size (default 1)\n"
    "  --aspect NUM/DEN        pixel aspect ratio (default 1/1)\n"
    "  --param NAME=VALUES     a parameter's value by name or host index: as many numbers as its\n"
    "                          type takes, separated by commas, each within the parameter's range\n"
    "                          (colours as red,green,blue[,alpha] on 0..255; points as x,y in\n"
    "                          full-resolution layer pixels, handed over scaled by --downsample);\n"
    "                          repeatable\n"
    "  --layer NAME=IMAGE.png  the image a layer parameter shows, by name or host index; scaled\n"
    "                          by --size and --downsample as the input layer is; repeatable\n"
    "  --road auto|classic|smart  the commands that render (After Effects only)\n"
    "  --pad BYTES             bytes added to every row of the host's images (default 32)\n"
    "  --smallest-png          compress OUTPUT.png as tightly as possible (slower); by default\n"
    "                          it is compressed for speed\n"
    "  --list                  print the effect's name, category and parameters and stop\n"
    "  -v, --verbose           print the commands sent and what the module answered\n"
    "  -h, --help              this text\n"
    "Exit status: 0 rendered; 1 the module, a file or the render failed; 2 bad arguments or a module\n"
    "that is refused; 3 the frames were written, but the effect met an error (its script, a shader or\n"
    "its content: see the lines above), so they are not the effect's good render.\n";

// True only when all of text is one base-10 number within low..high. strtoll skips leading white
// space and takes a sign, so " 5" and "+5" pass, while "5x" leaves end short and is refused. errno
// is reset first so that an ERANGE left by an earlier call is not read as this one's.
bool Integer(const std::string& text, long long low, long long high, long long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < low || v > high)
        return false;
    value = v;
    return true;
}

// A decimal number of frames per second as a time scale and a frame duration in its units: 25 is
// 25 and 1, 29.97 is 2997 and 100.
bool FrameRate(const std::string& text, A_u_long& scale, A_u_long& duration)
{
    // Splits at the first '.'. The checks below refuse "1.", ".5", "1.2.3" and more than six
    // decimals. The fraction's length gives a power-of-ten denominator, and both parts are then
    // reduced by their gcd: "0.5" is 5/10, which gives scale 1 and duration 2.
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    const char* const digits = "0123456789";
    if (whole.empty() || whole.find_first_not_of(digits) != std::string::npos || fraction.size() > 6 ||
        fraction.find_first_not_of(digits) != std::string::npos || (point != std::string::npos && fraction.empty()))
        return false;
    long long w = 0, f = 0;
    if (!Integer(whole, 0, 100000, w) || (!fraction.empty() && !Integer(fraction, 0, 999999, f)))
        return false;
    long long denominator = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i)
        denominator *= 10;
    const long long numerator = w * denominator + f;
    // Refuses zero frames per second and anything above 100000. With at most six decimals,
    // numerator stays below 10^11 and fits a long long.
    if (numerator == 0 || numerator > 100000 * denominator)
        return false;
    const long long common = std::gcd(numerator, denominator);
    scale = A_u_long(numerator / common);
    duration = A_u_long(denominator / common);
    return true;
}

// Frames per second as scale over duration, for messages, with up to 12 significant digits: 2997
// and 100 print as 29.97.
std::string FpsText(const CommandLine::Options& options)
{
    std::ostringstream text;
    text << std::setprecision(12) << double(options.m_Fps) / options.m_FrameDuration;
    return text.str();
}

// "A" + separator + "B" as two integers.
bool Pair(const std::string& text, char separator, long long low, long long high, long long& a, long long& b)
{
    // Splits at the first separator only, so in "10x20x30" the B part is "20x30", which Integer
    // refuses.
    const std::size_t at = text.find(separator);
    return at != std::string::npos && Integer(text.substr(0, at), low, high, a) &&
           Integer(text.substr(at + 1), low, high, b);
}

// Names the commands that appear in verbose output and in failure messages; any other command
// reads "a command".
const char* CommandName(PF_Cmd cmd)
{
    switch (cmd)
    {
    case PF_Cmd_GLOBAL_SETUP: return "GLOBAL_SETUP";
    case PF_Cmd_PARAMS_SETUP: return "PARAMS_SETUP";
    case PF_Cmd_SEQUENCE_SETUP: return "SEQUENCE_SETUP";
    case PF_Cmd_UPDATE_PARAMS_UI: return "UPDATE_PARAMS_UI";
    case PF_Cmd_FRAME_SETUP: return "FRAME_SETUP";
    case PF_Cmd_RENDER: return "RENDER";
    case PF_Cmd_FRAME_SETDOWN: return "FRAME_SETDOWN";
    case PF_Cmd_SMART_PRE_RENDER: return "SMART_PRE_RENDER";
    case PF_Cmd_SMART_RENDER: return "SMART_RENDER";
    default: return "a command";
    }
}

std::string TypeName(PF_ParamType type)
{
    switch (type)
    {
    case PF_Param_LAYER: return "layer";
    case PF_Param_SLIDER: return "slider";
    case PF_Param_ANGLE: return "angle";
    case PF_Param_CHECKBOX: return "checkbox";
    case PF_Param_COLOR: return "colour";
    case PF_Param_POINT: return "point";
    case PF_Param_POPUP: return "popup";
    case PF_Param_FLOAT_SLIDER: return "float slider";
    case PF_Param_PATH: return "path";
    case PF_Param_GROUP_START: return "group start";
    case PF_Param_GROUP_END: return "group end";
    case PF_Param_BUTTON: return "button";
    case PF_Param_POINT_3D: return "3D point";
    default: return "type " + std::to_string(type);
    }
}

// Angle and point values are 16.16 fixed point and are divided by 65536, so an angle stored as
// 2949120 prints as 45. A float slider also shows its valid range. Types not listed here give
// empty text.
std::string ValueText(const PF_ParamDef& def)
{
    std::ostringstream text;
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type)
    {
    case PF_Param_FLOAT_SLIDER:
        text << u.float_slider.value << " (" << u.float_slider.valid_min << " to " << u.float_slider.valid_max << ")";
        break;
    case PF_Param_SLIDER: text << u.slider.value; break;
    case PF_Param_ANGLE: text << u.angle.value / 65536.0; break;
    case PF_Param_CHECKBOX: text << u.checkbox.value; break;
    case PF_Param_POPUP: text << u.popup.value << " of \"" << (u.popup.choices ? u.popup.choices : "") << "\""; break;
    case PF_Param_COLOR:
        text << int(u.color.value.red) << "," << int(u.color.value.green) << "," << int(u.color.value.blue) << ","
             << int(u.color.value.alpha);
        break;
    case PF_Param_POINT: text << u.point.x_value / 65536.0 << "," << u.point.y_value / 65536.0; break;
    case PF_Param_POINT_3D: text << u.point3d.x_value << "," << u.point3d.y_value << "," << u.point3d.z_value; break;
    default: break;
    }
    return text.str();
}

// The name array need not end in a NUL, so strnlen stops at the array's size.
std::string Name(const PF_ParamDef& def)
{
    return std::string(def.name, strnlen(def.name, sizeof(def.name)));
}

// Slot 0 is the input layer and is labelled as such rather than by its name. std::left stays set
// on the stream until std::right is put back before the value, which keeps the next row's index
// right-aligned.
void ListParams(Host& host, std::ostream& out)
{
    ParamTable& params = host.params();
    for (std::size_t i = 0; i < params.size(); ++i)
    {
        const PF_ParamDef& def = params[i];
        out << std::setw(3) << i << "  " << std::left << std::setw(24)
            << (i == 0 ? std::string("(input layer)") : Name(def)) << std::setw(14) << TypeName(def.param_type)
            << std::right << ValueText(def);
        if (def.ui_flags & PF_PUI_INVISIBLE)
            out << "  [hidden]";
        if (def.ui_flags & PF_PUI_DISABLED)
            out << "  [disabled]";
        out << "\n";
    }
}

} // namespace

std::string CommandLine::Usage()
{
    return kUsage;
}

bool CommandLine::Parse(const std::vector<std::string>& args, Options& options, std::string& error)
{
    // Resets options first, so nothing from an earlier call survives. Any bad argument fails the
    // parse, even one after --help, because the whole loop runs before --help is looked at.
    options = Options{};
    std::vector<std::string> positional;
    // An option given twice with two values, or two options that each set the frame's time, leave
    // it unclear which the user meant; rather than let the later one win unseen, both are refused.
    std::map<std::string, std::string> given;
    std::string timeOption;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // Takes the next argument as this option's value and moves i past it. --param and --layer
        // may repeat freely. Any other option may repeat only with the same value, and given keeps
        // the first value seen.
        auto value = [&](std::string& into)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            into = args[++i];
            if (arg == "--param" || arg == "--layer")
                return true;
            auto [before, first] = given.emplace(arg, into);
            if (!first && before->second != into)
            {
                error = arg + " is given twice, as \"" + before->second + "\" and as \"" + into + "\"; give it once";
                return false;
            }
            // Only the first of --frame, --frames and --time is recorded, so a second, different
            // one is refused whichever order they come in. Repeating the same one with the same
            // value passes.
            if (arg == "--frame" || arg == "--frames" || arg == "--time")
            {
                if (!timeOption.empty() && timeOption != arg)
                {
                    error = timeOption + " and " + arg + " both give the time to render; give one of them";
                    return false;
                }
                timeOption = arg;
            }
            return true;
        };
        std::string v;
        long long a = 0, b = 0;
        if (arg == "-h" || arg == "--help")
        {
            options.m_Help = true;
        }
        else if (arg == "-v" || arg == "--verbose")
        {
            options.m_Verbose = true;
        }
        else if (arg == "--list")
        {
            options.m_List = true;
        }
        else if (arg == "--smallest-png")
        {
            options.m_SmallestPng = true;
        }
        else if (arg == "--host")
        {
            if (!value(v))
                return false;
            if (v == "ae")
                options.m_App = Host::App::AfterEffects;
            else if (v == "ppro")
                options.m_App = Host::App::PremierePro;
            else
                return error = "--host takes ae or ppro, not \"" + v + "\"", false;
        }
        else if (arg == "--bits")
        {
            if (!value(v))
                return false;
            if (v != "8" && v != "16" && v != "32")
                return error = "--bits takes 8, 16 or 32, not \"" + v + "\"", false;
            // atoi cannot fail here, because v is one of the three strings just checked.
            options.m_Bits = std::atoi(v.c_str());
        }
        else if (arg == "--size")
        {
            if (!value(v))
                return false;
            if (!Pair(v, 'x', 1, 16384, a, b))
                return error = "--size takes WIDTHxHEIGHT of 1 to 16384 pixels, not \"" + v + "\"", false;
            options.m_Width = int(a);
            options.m_Height = int(b);
        }
        else if (arg == "--frame")
        {
            if (!value(v))
                return false;
            // 0x7FFFFFFF is the largest value a 32-bit A_long holds. The time check after the loop
            // narrows this further by the frame duration.
            if (!Integer(v, 0, 0x7FFFFFFF, a))
                return error = "--frame takes a frame number, not \"" + v + "\"", false;
            options.m_Frame = A_long(a);
        }
        else if (arg == "--frames")
        {
            if (!value(v))
                return false;
            // b < a refuses a backwards range. "5-5" is a sequence of one frame, and its output is
            // still numbered.
            if (!Pair(v, '-', 0, 0x7FFFFFFF, a, b) || b < a)
                return error = "--frames takes FIRST-LAST, two frame numbers in order, not \"" + v + "\"", false;
            options.m_Frame = A_long(a);
            options.m_LastFrame = A_long(b);
            options.m_Sequence = true;
        }
        else if (arg == "--time")
        {
            if (!value(v))
                return false;
            char* end = nullptr;
            const double seconds = std::strtod(v.c_str(), &end);
            // An empty string is checked apart because strtod would leave end at its terminator
            // and read 0. !(seconds >= 0) refuses NaN as well as negative numbers, and "inf" is
            // refused by the upper bound.
            if (v.empty() || *end != '\0' || !(seconds >= 0) || seconds > 3600 * 24)
                return error = "--time takes seconds from 0 to 86400, not \"" + v + "\"", false;
            options.m_Seconds = seconds;
        }
        else if (arg == "--fps")
        {
            if (!value(v))
                return false;
            // FrameRate writes scale and duration only when it succeeds, so a refused value leaves
            // the defaults in place.
            if (!FrameRate(v, options.m_Fps, options.m_FrameDuration))
                return error = "--fps takes frames per second from 0.000001 to 100000, such as 25 or 29.97, not \"" +
                               v + "\"",
                       false;
        }
        else if (arg == "--downsample")
        {
            if (!value(v))
                return false;
            // A single N sets both axes. Each factor is kept as the ratio 1/N, so 4 renders at a
            // quarter of the size on each axis.
            if (Integer(v, 1, 64, a))
                b = a;
            else if (!Pair(v, ',', 1, 64, a, b))
                return error = "--downsample takes N or X,Y from 1 to 64, not \"" + v + "\"", false;
            options.m_DownsampleX = {1, A_u_long(a)};
            options.m_DownsampleY = {1, A_u_long(b)};
        }
        else if (arg == "--aspect")
        {
            if (!value(v))
                return false;
            if (!Pair(v, '/', 1, 1000000, a, b))
                return error = "--aspect takes NUM/DEN, not \"" + v + "\"", false;
            options.m_PixelAspect = {A_long(a), A_u_long(b)};
        }
        else if (arg == "--param")
        {
            if (!value(v))
                return false;
            // An empty name is refused. Empty values pass here and are left for setValueText in
            // Run to judge.
            const std::size_t at = v.find('=');
            if (at == std::string::npos || at == 0)
                return error = "--param takes NAME=VALUES, not \"" + v + "\"", false;
            options.m_Params.push_back({v.substr(0, at), v.substr(at + 1)});
        }
        else if (arg == "--layer")
        {
            if (!value(v))
                return false;
            const std::size_t at = v.find('=');
            // Unlike --param, --layer also refuses an empty file name after the '='.
            if (at == std::string::npos || at == 0 || at + 1 == v.size())
                return error = "--layer takes NAME=IMAGE.png, not \"" + v + "\"", false;
            options.m_Layers.push_back({v.substr(0, at), v.substr(at + 1)});
        }
        else if (arg == "--road")
        {
            if (!value(v))
                return false;
            if (v == "auto")
                options.m_Road = Host::Road::Auto;
            else if (v == "classic")
                options.m_Road = Host::Road::Classic;
            else if (v == "smart")
                options.m_Road = Host::Road::Smart;
            else
                return error = "--road takes auto, classic or smart, not \"" + v + "\"", false;
        }
        else if (arg == "--pad")
        {
            if (!value(v))
                return false;
            if (!Integer(v, 0, 4096, a))
                return error = "--pad takes 0 to 4096 bytes, not \"" + v + "\"", false;
            options.m_RowPadding = int(a);
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            options.m_ShowUsage = true;
            return error = "unknown option " + arg, false;
        }
        else
        {
            positional.push_back(arg);
        }
    }
    // --help needs no positional arguments, so it returns before their count is checked.
    if (options.m_Help)
        return true;
    // --list takes the module alone; a render takes the module, the input and the output, in that
    // order.
    const std::size_t wanted = options.m_List ? 1 : 3;
    if (positional.size() != wanted)
    {
        options.m_ShowUsage = true;
        error = options.m_List ? "--list takes the module alone" : "MODULE, INPUT.png and OUTPUT.png are needed";
        return false;
    }
    options.m_Module = positional[0];
    if (!options.m_List)
    {
        options.m_Input = positional[1];
        options.m_Output = positional[2];
        // Only PNG is written; a file named for another format would hold PNG bytes under a false name.
        const std::size_t dot = options.m_Output.rfind('.');
        // The extension starts at the last '.' anywhere in the path and is compared without regard
        // to case. "OUT.PNG" passes, while "dir.png/out" yields ".png/out" and is refused.
        std::string extension = dot == std::string::npos ? std::string() : options.m_Output.substr(dot);
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (extension != ".png")
            return error = "OUTPUT must be a .png file (qx_host writes PNG only), not \"" + options.m_Output + "\"",
                   false;
    }

    // The host's time values are 32-bit counts of 1/fps-second units; a later time would wrap.
    const long long limit = 0x7FFFFFFF;
    const long long duration = options.m_FrameDuration;
    // A non-negative m_Seconds marks --time as given, since --time accepts nothing below 0.
    if (options.m_Seconds >= 0)
    {
        // The time is seconds times the scale: --time 2 at 29.97 is 2 * 2997 = 5994 units. The
        // limit reported is in whole seconds: 2147483647 / 2997 is 716544.
        if (std::llround(options.m_Seconds * options.m_Fps) > limit)
            return error = "--time " + given["--time"] + " at " + FpsText(options) +
                           " frames per second is later than the host's time can reach (" +
                           std::to_string(limit / options.m_Fps) + " seconds)",
                   false;
    }
    else
    {
        // A frame's time is its number times the duration. At 29.97 the duration is 100, so frame
        // 21474836 is the last that fits. For --frames only the last frame is checked, since the
        // first is never later.
        const long long last = options.m_Sequence ? options.m_LastFrame : options.m_Frame;
        if (last * duration > limit)
            return error = "frame " + std::to_string(last) + " at " + FpsText(options) +
                           " frames per second is later than the host's time can reach (frame " +
                           std::to_string(limit / duration) + ")",
                   false;
    }
    return true;
}

// Puts "-" and the frame number, padded to at least four digits, before the extension. "out.png"
// with 7 gives "out-0007.png", and frame 12345 gives "out-12345.png". A dot before the last slash
// or backslash belongs to a folder, so "dir.v2/out" becomes "dir.v2/out-0007".
std::string CommandLine::NumberedOutput(const std::string& output, A_long frame)
{
    std::ostringstream number;
    number << '-' << std::setw(4) << std::setfill('0') << frame;
    const std::size_t dot = output.rfind('.');
    const std::size_t slash = output.find_last_of("/\\");
    const std::size_t at =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? output.size() : dot;
    return output.substr(0, at) + number.str() + output.substr(at);
}

// Returns the exit status listed in kUsage. progressEvery is the least number of seconds between
// two progress lines on err.
int CommandLine::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, double progressEvery)
{
    Options options;
    std::string error;
    if (!Parse(args, options, error))
    {
        err << "qx_host: " << error << "\n";
        if (options.m_ShowUsage)
            err << kUsage;
        return 2;
    }
    if (options.m_Help)
    {
        out << kUsage;
        return 0;
    }

    // The input is read and resized before the module loads, so a bad image stops the run before
    // any module command is sent. --list reads no image.
    std::shared_ptr<World> input;
    if (!options.m_List)
    {
        World image;
        if (!PngFile::Read(options.m_Input, image, error))
        {
            err << "qx_host: " << error << "\n";
            return 1;
        }
        if (options.m_Width > 0)
            image = image.resized(options.m_Width, options.m_Height);
        input = std::make_shared<World>(std::move(image));
    }

    // The frame the run renders, once it renders frames (declared before the host, whose last
    // commands may still tell errors).
    A_long rendering = options.m_Frame;
    // Stays false until the render loop, so error lines sent during setup, parameter setting or
    // listing carry no frame number.
    bool renderingFrames = false;
    Host host(options.m_App);
    if (!host.load(options.m_Module))
    {
        // A module that does not declare itself properly is refused as bad input, like bad arguments.
        const bool refused = !host.pipl().error().empty();
        err << "qx_host: " << (refused ? "refusing" : "cannot load") << " the module " << options.m_Module << ": "
            << host.loadError() << "\n";
        return refused ? 2 : 1;
    }
    // A content blob problem is only a warning, and the run goes on.
    const std::string blobProblem = ContentBlob::Problem(options.m_Module, host.bundlePath());
    if (!blobProblem.empty())
        err << "qx_host: warning: " << blobProblem << "; the effect runs without its content\n";
    // These settings and the time fields below are in place before open sends the setup commands.
    Host::RenderSettings& render = host.renderSettings();
    render.m_Bits = options.m_Bits;
    render.m_RowPadding = options.m_RowPadding;
    render.m_Road = options.m_Road;
    PF_InData& in = host.inData();
    in.time_scale = options.m_Fps;
    // time_scale counts units per second and time_step is one frame's length in those units: 29.97
    // gives 2997 and 100.
    in.time_step = A_long(options.m_FrameDuration);
    // Parse made sure every time asked for fits.
    auto timeOf = [&](A_long frame)
    {
        // With --time every call gives the same time. Otherwise frame 3 at 29.97 is 3 * 100 = 300
        // units.
        return options.m_Seconds >= 0 ? A_long(std::llround(options.m_Seconds * options.m_Fps))
                                      : A_long(frame * options.m_FrameDuration);
    };
    in.current_time = timeOf(options.m_Frame);
    // The effect's error lines go where the host's own do. Each names its frame in a run of several
    // frames, and so does one of an earlier frame that a fed-back effect asked for.
    host.setEffectErrorHook(
        [&](const std::string& line)
        {
            // The frame is worked out from in.current_time at the moment the line arrives. A line
            // sent while the time is set to another frame is therefore labelled with that frame:
            // time 900 with step 100 is frame 9. With --time, or a zero step, the frame being
            // rendered is used.
            if (renderingFrames)
            {
                const long long frame =
                    options.m_Seconds < 0 && in.time_step > 0 ? in.current_time / in.time_step : rendering;
                // A single-frame run prefixes only lines that belong to another frame; a sequence
                // prefixes every line.
                if (options.m_Sequence || frame != rendering)
                    err << "frame " << frame << ": ";
            }
            err << line << "\n";
        });
    in.downsample_x = options.m_DownsampleX;
    in.downsample_y = options.m_DownsampleY;
    in.pixel_aspect_ratio = options.m_PixelAspect;
    // The composition gets the same pixel aspect as PF_InData.
    host.composition().m_PixelAspect = {options.m_PixelAspect.num, options.m_PixelAspect.den};
    if (input)
        host.setInput(input);

    if (PF_Err e = host.open())
    {
        // A PiPL mismatch found on opening refuses the module with status 2, the same as a load
        // that fails on the PiPL.
        if (!host.pipl().mismatch().empty())
        {
            err << "qx_host: refusing the module " << options.m_Module << ": " << host.pipl().mismatch() << "\n";
            return 2;
        }
        err << "qx_host: the module failed to set up: " << CommandName(host.commandsSent().back()) << " returned error "
            << e << "\n";
        // The module's own words for a configuration it cannot read are only an error code.
        const std::string config = host.commandsSent().back() == PF_Cmd_GLOBAL_SETUP
                                       ? ContentBlob::ConfigProblem(options.m_Module, host.bundlePath())
                                       : std::string();
        // Only a failed GLOBAL_SETUP is checked against the configuration.
        if (!config.empty())
            err << "qx_host: the cause is the effect's config.xml, which does not parse: " << config << "\n";
#if defined(_WIN32)
        if (host.commandsSent().back() == PF_Cmd_GLOBAL_SETUP && !WineDisplay::Problem().empty())
            err << "qx_host: " << WineDisplay::Problem() << "\n";
#endif
        for (const std::string& message : host.messages())
            err << "qx_host: the module says: " << message << "\n";
        return 1;
    }

    // A parameter by host index or name; -1, with the parameters listed, when the module has none such.
    auto find = [&](const ParamSetting& setting)
    {
        long long index = -1;
        // A key that reads as a number from 1 up is taken as a host index, and any other key as a
        // name. A parameter whose name is digits alone therefore cannot be reached by name, and
        // index 0, the input layer, is never returned.
        if (!Integer(setting.m_Key, 1, 0x7FFFFFFF, index))
            index = host.params().find(setting.m_Key);
        if (index < 1 || std::size_t(index) >= host.params().size())
        {
            err << "qx_host: the module has no parameter \"" << setting.m_Key << "\"; it has:\n";
            ListParams(host, err);
            return PF_ParamIndex(-1);
        }
        return PF_ParamIndex(index);
    };
    for (const ParamSetting& setting : options.m_Params)
    {
        // Settings are applied in command-line order, so a later --param for the same parameter is
        // set after an earlier one. A bad key or value stops the run with status 2.
        const PF_ParamIndex index = find(setting);
        if (index < 0)
            return 2;
        if (!host.params().setValueText(index, setting.m_Values, &error))
        {
            err << "qx_host: --param " << setting.m_Key << "=" << setting.m_Values << ": " << error;
            if (host.params()[std::size_t(index)].param_type == PF_Param_LAYER)
                err << "; give it an image with --layer " << setting.m_Key << "=IMAGE.png";
            err << "\n";
            return 2;
        }
    }
    for (const ParamSetting& setting : options.m_Layers)
    {
        const PF_ParamIndex index = find(setting);
        if (index < 0)
            return 2;
        const PF_ParamDef& def = host.params()[std::size_t(index)];
        if (def.param_type != PF_Param_LAYER)
        {
            err << "qx_host: --layer " << setting.m_Key << ": \"" << Name(def) << "\" is a " << TypeName(def.param_type)
                << ", not a layer; give it a value with --param\n";
            return 2;
        }
        // Layer images, like the input, are resized to --size before the parameter gets them. An
        // unreadable image gives status 1, and a key that is not a layer gives status 2.
        World image;
        if (!PngFile::Read(setting.m_Values, image, error))
        {
            err << "qx_host: --layer " << setting.m_Key << ": " << error << "\n";
            return 1;
        }
        if (options.m_Width > 0)
            image = image.resized(options.m_Width, options.m_Height);
        host.params().setLayer(index, std::make_shared<World>(std::move(image)));
    }
    // The module hears of the new values as it would after a change in the effect controls.
    if ((!options.m_Params.empty() || !options.m_Layers.empty()) &&
        (host.outFlags() & PF_OutFlag_SEND_UPDATE_PARAMS_UI))
        host.updateParamsUI();

    // Listing comes after the settings are applied, so it shows the values given on the command
    // line.
    if (options.m_List)
    {
        const pipl::Effect& effect = host.pipl().effect();
        out << effect.m_Name << " (category " << effect.m_Category << ", match name " << effect.m_MatchName << ")\n";
        ListParams(host, out);
        host.close();
        return 0;
    }

    const A_long last = options.m_Sequence ? options.m_LastFrame : options.m_Frame;
    const auto start = std::chrono::steady_clock::now();
    auto reported = start;
    // True once at least progressEvery seconds have passed since it was last true, and then the
    // wait starts again. The layer-render hook and the frame-written line share it, so together
    // they keep that spacing. With progressEvery 0 every call is due.
    auto due = [&]
    {
        const auto now = std::chrono::steady_clock::now();
        if (std::chrono::duration<double>(now - reported).count() < progressEvery)
            return false;
        reported = now;
        return true;
    };
    // A fed-back effect renders every earlier frame first, which takes long without a word.
    host.setLayerRenderHook(
        [&]
        {
            if (due())
                err << "qx_host: frame " << rendering << ": " << host.layerRenders().size()
                    << " earlier frames rendered for it to feed back on\n";
        });
    // The note about a different bit depth is given once per run.
    bool depthNoted = false;
    // The counter is wider than a frame number, so a run that ends at the last frame a frame
    // number holds stops there instead of wrapping, and the count of its frames fits.
    const long long first = options.m_Frame;
    renderingFrames = true;
    for (long long number = first; number <= last; ++number)
    {
        // The time and rendering are both set before the frame renders, so the error hook labels
        // this frame's lines with this frame.
        in.current_time = timeOf(A_long(number));
        rendering = A_long(number);
        // Cleared for each frame so that the count the layer-render hook reports belongs to this
        // frame alone.
        host.clearLayerRenders();
        // The host's record of the parameter check-outs serves tests of one frame; kept over a
        // long run it would grow with every frame.
        host.clearParamCheckouts();
        Frame frame;
        const PF_Err renderErr = host.renderFrame(frame);
        if (options.m_Verbose)
        {
            out << "commands:";
            for (PF_Cmd cmd : frame.m_Commands)
                out << " " << CommandName(cmd);
            out << "\nframe: " << frame.m_Input.width() << "x" << frame.m_Input.height() << " in, "
                << frame.m_Output.width() << "x" << frame.m_Output.height() << " out, layer origin " << frame.m_Origin.x
                << "," << frame.m_Origin.y << ", " << frame.m_Bits << " bits per channel\n"
                << host.describeParamChanges();
        }
        // A failed frame stops the run with status 1. Frames already written stay on disk.
        if (renderErr)
        {
            err << "qx_host: rendering failed";
            if (options.m_Sequence)
                err << " at frame " << number;
            err << ": " << CommandName(frame.m_FailedCommand) << " returned error " << renderErr << "\n";
            // SuiteRefusal is asked only when a suite was not found, and its text is printed only
            // when it is not empty.
            if (renderErr == PF_Err_SUITE_NOT_FOUND && !SuiteRefusal(host).empty())
                err << "qx_host: " << SuiteRefusal(host) << "\n";
            for (const std::string& message : host.messages())
                err << "qx_host: the module says: " << message << "\n";
            return 1;
        }
        // frame.m_Bits holds the depth actually rendered, which can differ from --bits.
        if (frame.m_Bits != options.m_Bits && !depthNoted)
        {
            err << "qx_host: note: rendered at " << frame.m_Bits << " bits per channel; the module does not take "
                << options.m_Bits << " here\n";
            depthNoted = true;
        }
        const std::string output =
            options.m_Sequence ? NumberedOutput(options.m_Output, A_long(number)) : options.m_Output;
        if (!PngFile::Write(output, frame.m_Output, error,
                            options.m_SmallestPng ? PngFile::Compression::Smallest : PngFile::Compression::Fast))
        {
            err << "qx_host: " << error << "\n";
            return 1;
        }
        // A single frame keeps nothing for later, and the loop ends after it.
        if (!options.m_Sequence)
            continue;
        // The host keeps the frame it just rendered, as an application keeps the frames it showed,
        // so that the next frame asking for this one's layer (a fed-back effect) is served without
        // rendering it again; earlier ones are no longer asked for.
        host.clearLayerCache();
        // Kept after the cache is cleared, so the frame just rendered is the one held.
        host.keepFrame(frame);
        // Gives a line such as "frame 7 written (3 of 10, 1.2 s)" for frames 5 to 14.
        // std::defaultfloat undoes std::fixed, which would otherwise stay set on err.
        if (due())
        {
            const auto now = std::chrono::steady_clock::now();
            err << "qx_host: frame " << number << " written (" << number - first + 1 << " of " << last - first + 1
                << ", " << std::fixed << std::setprecision(1) << std::chrono::duration<double>(now - start).count()
                << " s)\n"
                << std::defaultfloat;
        }
    }
    host.close();
    // Status 3 when the effect reported errors, even though every frame was written.
    return host.effectErrors() > 0 ? 3 : 0;
}

} // namespace host
