/*
 * Runs the --options-panel program. It reads the WIDTHxHEIGHT argument, loads the module and runs
 * its GLOBAL_SETUP, then makes a hidden pop-up window of that size. It asks the module, through a
 * host command, to draw one frame into the window and read the pixels back into a buffer the host
 * supplies. The bottom-up rows are flipped to top-first order and written as an opaque 8-bit PNG.
 * A picture is kept only when the module reports pixels read at exactly the requested size, and
 * Run treats an empty picture as a failure.
 */
#include <windows.h>

#include "host/windows/OptionsPanel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/PngFile.h"
#include "host/windows/WineDisplay.h"
#include "platform/windows/OptionsPanelRequest.h"

namespace host
{

namespace
{

char const* const kUsage = "usage: qx_host --options-panel WIDTHxHEIGHT MODULE OUTPUT.png\n"
                           "Draws one frame of the options panel of the Windows module MODULE into a hidden window\n"
                           "of WIDTH x HEIGHT pixels (1 to 16384 each) and writes what it drew as PNG.\n";

// The whole text must match: "640x480" consumes 7 characters and passes, while "640x480px" leaves
// characters over and is refused; 0 or 16385 on either side is refused as well.
bool Size(std::string const& text, int& width, int& height)
{
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%dx%d%n", &width, &height, &consumed) != 2 || consumed != int(text.size()))
        return false;
    return width >= 1 && width <= 16384 && height >= 1 && height <= 16384;
}

} // namespace

HiddenWindow::HiddenWindow(int width, int height)
{
    // A class per window, so that windows of several hosts in one process never share one.
    wchar_t name[64];
    // The object's address makes the name unique among live HiddenWindow objects in the process.
    std::swprintf(name, 64, L"qx_host_panel_%p", static_cast<void*>(this));
    m_ClassName = name;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    // CS_OWNDC gives each window a private device context that keeps its settings between uses, so
    // a GL context made on it stays valid.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = m_ClassName.c_str();
    // On failure m_Window stays null, and Run reports that no window could be made.
    if (!RegisterClassExW(&windowClass))
        return;
    // A pop-up window has no frame: its client rectangle is the whole window.
    m_Window = CreateWindowExW(0, m_ClassName.c_str(), L"options panel", WS_POPUP, 0, 0, width, height, nullptr,
                               nullptr, windowClass.hInstance, nullptr);
}

HiddenWindow::~HiddenWindow()
{
    if (m_Window)
        DestroyWindow(static_cast<HWND>(m_Window));
    // The window goes before its class, because a class cannot be unregistered while a window of
    // it exists.
    UnregisterClassW(m_ClassName.c_str(), GetModuleHandleW(nullptr));
}

PF_Err OptionsPanel::Draw(Host& host, void* window, int width, int height, Picture& picture)
{
    picture = Picture{};
    // Negative sizes count as zero, so the buffer is never sized from a negative product; 4 bytes
    // per pixel, RGBA.
    std::vector<uint8_t> rows(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * 4);
    OptionsPanelRequest request;
    request.m_Window = window;
    request.m_Pixels = rows.data();
    request.m_PixelBytes = rows.size();
    // An error from the command leaves picture empty, since it was reset above.
    PF_Err const err = host.command(kDrawOptionsPanelCommand, nullptr, nullptr, &request);
    if (err)
        return err;
    picture.m_Width = request.m_Width;
    picture.m_Height = request.m_Height;
    picture.m_GLError = request.m_GLError;
    // A read-back at any other size than asked is dropped and leaves m_Rgba empty, which Run
    // reports as no panel.
    if (request.m_PixelsRead && request.m_Width == width && request.m_Height == height)
    {
        // GL reads from the bottom row up.
        size_t const stride = size_t(width) * 4;
        picture.m_Rgba.resize(rows.size());
        for (int y = 0; y < height; ++y)
            std::copy_n(rows.data() + size_t(height - 1 - y) * stride, stride, picture.m_Rgba.data() + y * stride);
    }
    return PF_Err_NONE;
}

int OptionsPanel::Run(std::vector<std::string> const& args, std::ostream& out, std::ostream& err)
{
    int width = 0, height = 0;
    if (args.size() != 4 || !Size(args[1], width, height))
    {
        err << kUsage;
        return 2;
    }
    std::string const& module = args[2];
    std::string const& output = args[3];

    Host host;
    if (!host.load(module))
    {
        err << "qx_host: cannot load the module " << module << ": " << host.loadError() << "\n";
        return 1;
    }
    if (PF_Err e = host.globalSetup())
    {
        err << "qx_host: the module failed to set up: GLOBAL_SETUP returned error " << e << "\n";
        std::string const display = WineDisplay::Problem();
        if (!display.empty())
            err << "qx_host: " << display << "\n";
        return 1;
    }
    // Made after GLOBAL_SETUP, and declared after host, so it is destroyed before the host at the
    // end of Run.
    HiddenWindow window(width, height);
    if (!window.handle())
    {
        err << "qx_host: cannot make a window of " << width << "x" << height << "\n";
        return 1;
    }
    Picture picture;
    PF_Err const e = Draw(host, window.handle(), width, height, picture);
    if (e || picture.m_Rgba.empty())
    {
        err << "qx_host: the module drew no options panel (error " << e << "); only the Windows module has one\n";
        return 1;
    }
    // A GL error is only a warning; the picture is still written.
    if (picture.m_GLError)
        err << "qx_host: warning: the panel's frame raised GL error 0x" << std::hex << picture.m_GLError << std::dec
            << "\n";

    // A window shows colour only: the picture is written opaque.
    World image(width, height, 8, PixelOrder::ARGB);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t const* p = picture.m_Rgba.data() + (size_t(y) * width + x) * 4;
            // p[0..2] are red, green and blue bytes scaled to fractions; alpha is forced to full
            // because the window gives no meaningful alpha.
            image.setPixel(x, y, Rgba{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f});
        }
    std::string error;
    if (!PngFile::Write(output, image, error))
    {
        err << "qx_host: " << error << "\n";
        return 1;
    }
    out << "qx_host: options panel of " << width << "x" << height << " written to " << output << "\n";
    return 0;
}

} // namespace host
