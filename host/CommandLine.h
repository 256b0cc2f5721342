#pragma once
// The host stand-in's command-line program: loads a module, applies it to a PNG image as After
// Effects or Premiere Pro would and writes the frame it renders as PNG.
//
//   qx_host [options] MODULE INPUT.png OUTPUT.png
//   qx_host --frames A-B [options] MODULE INPUT.png OUTPUT.png   (OUTPUT-0000.png, ...)
//   qx_host --list MODULE

#include <ostream>
#include <string>
#include <vector>

#include "host/Host.h"

namespace host
{

class CommandLine
{
public:
    struct ParamSetting
    {
        // A host index (digits) or a parameter name.
        std::string m_Key;
        std::string m_Values;
    };

    struct Options
    {
        std::string m_Module;
        std::string m_Input;
        std::string m_Output;
        Host::App m_App = Host::App::AfterEffects;
        int m_Bits = 8;
        // The layer's size; 0 keeps the input image's.
        int m_Width = 0;
        int m_Height = 0;
        // The frame's time: a frame number at m_Fps / m_FrameDuration frames per second, or seconds
        // when m_Seconds >= 0. The host's time values count units of 1 / m_Fps seconds, a frame
        // lasting m_FrameDuration of them (29.97 frames per second: 2997 and 100).
        A_long m_Frame = 0;
        double m_Seconds = -1;
        A_u_long m_Fps = 25;
        A_u_long m_FrameDuration = 1;
        // --frames: frames m_Frame to m_LastFrame, each written to its own numbered file.
        bool m_Sequence = false;
        A_long m_LastFrame = 0;
        PF_RationalScale m_DownsampleX{1, 1};
        PF_RationalScale m_DownsampleY{1, 1};
        PF_RationalScale m_PixelAspect{1, 1};
        Host::Road m_Road = Host::Road::Auto;
        int m_RowPadding = 32;
        std::vector<ParamSetting> m_Params;
        // Layer parameters by name or host index, m_Values naming the PNG image they show.
        std::vector<ParamSetting> m_Layers;
        bool m_List = false;
        // Output compressed as tightly as possible instead of quickly.
        bool m_SmallestPng = false;
        bool m_Verbose = false;
        bool m_Help = false;
        // Parse failed on the program's arguments as a whole: the usage text follows the error.
        bool m_ShowUsage = false;
    };

    // False, with the reason in error, for anything it cannot use.
    static bool Parse(const std::vector<std::string>& args, Options& options, std::string& error);
    static std::string Usage();
    // The whole program. Exit codes: 0 done, 1 the module, a file or the render failed, 2 bad
    // arguments, or a module whose PiPL is missing, damaged or disagrees with its GLOBAL_SETUP answer,
    // 3 every frame written but the effect met an error in the run (the module said so through the
    // stand-in's error report suite).
    // A run of several frames reports each frame it finishes on err, once progressEvery seconds
    // have passed since the run began or since the last report.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   double progressEvery = 1.0);
    // Where frame `frame` of a --frames run goes: its number in four digits (more when it needs
    // them) before the extension, out.png becoming out-0007.png.
    static std::string NumberedOutput(const std::string& output, A_long frame);
};

} // namespace host
