#pragma once
// A command of the Windows module's own, for a host that wants to see the options panel (the host
// stand-in's --options-panel): outside every command number a host sends, answered only by the
// Windows module. extra points to an OptionsPanelRequest. The module draws one frame of the panel
// into the window with its own GL context (the window takes that context's pixel format when it has
// none) and, when the request gives room for it, reads the frame back. Every other module, and this
// one with a request it does not recognise, changes nothing.

#include <cstddef>
#include <cstdint>

constexpr int32_t kDrawOptionsPanelCommand = 0x51584F50;

struct OptionsPanelRequest
{
    // sizeof(OptionsPanelRequest): a request of another layout is refused.
    uint32_t m_Size = sizeof(OptionsPanelRequest);
    // The window to draw into (an HWND of the calling process).
    void* m_Window = nullptr;
    // Optional: room for the client rectangle as RGBA bytes, bottom row first, rows packed.
    uint8_t* m_Pixels = nullptr;
    size_t m_PixelBytes = 0;
    // Answered: the size drawn, whether the pixels were read back, the first GL error of the frame.
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_PixelsRead = 0;
    uint32_t m_GLError = 0;
};
