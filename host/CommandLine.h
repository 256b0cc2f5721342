#pragma once
// The host stand-in's command-line program: loads a module, applies it to a PNG image as After
// Effects or Premiere Pro would and writes the frame it renders as PNG.
//
//   qx_host [options] MODULE INPUT.png OUTPUT.png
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
        // The frame's time: a frame number at m_Fps frames per second, or seconds when m_Seconds >= 0.
        A_long m_Frame = 0;
        double m_Seconds = -1;
        A_u_long m_Fps = 25;
        PF_RationalScale m_DownsampleX{1, 1};
        PF_RationalScale m_DownsampleY{1, 1};
        PF_RationalScale m_PixelAspect{1, 1};
        Host::Road m_Road = Host::Road::Auto;
        int m_RowPadding = 32;
        std::vector<ParamSetting> m_Params;
        bool m_List = false;
        // Output compressed as tightly as possible instead of quickly.
        bool m_SmallestPng = false;
        bool m_Verbose = false;
        bool m_Help = false;
    };

    // False, with the reason in error, for anything it cannot use.
    static bool Parse(const std::vector<std::string>& args, Options& options, std::string& error);
    static std::string Usage();
    // The whole program. Exit codes: 0 done, 1 the module, a file or the render failed, 2 bad
    // arguments, or a module whose PiPL is missing, damaged or disagrees with its GLOBAL_SETUP answer.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

} // namespace host
