#pragma once
// The Windows module's options panel as the host stand-in shows it: the module draws one frame into
// a hidden window of the host's with its own GL context, and the host takes the picture back.
//
//   qx_host --options-panel WIDTHxHEIGHT MODULE OUTPUT.png

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/Host.h"

namespace host
{

// A window of the given client size that is never shown: somewhere for a module to draw.
class HiddenWindow
{
public:
    HiddenWindow(int width, int height);
    ~HiddenWindow();
    HiddenWindow(HiddenWindow const&) = delete;
    HiddenWindow& operator=(HiddenWindow const&) = delete;

    // The HWND; null when the window could not be made.
    void* handle() const
    {
        return m_Window;
    }

private:
    void* m_Window = nullptr;
    std::wstring m_ClassName;
};

class OptionsPanel
{
public:
    struct Picture
    {
        int m_Width = 0;
        int m_Height = 0;
        // RGBA bytes, top row first; empty when the module read nothing back.
        std::vector<uint8_t> m_Rgba;
        // The first GL error the module's frame raised (0: none).
        uint32_t m_GLError = 0;
    };

    // One frame of the panel of a module that has had its GLOBAL_SETUP, drawn into window (an
    // HWND) whose client rectangle is width x height.
    static PF_Err Draw(Host& host, void* window, int width, int height, Picture& picture);
    // The --options-panel program; args start with "--options-panel". Exit codes as CommandLine's.
    static int Run(std::vector<std::string> const& args, std::ostream& out, std::ostream& err);
};

} // namespace host
