// Draws the options panel for a host that asks with kDrawOptionsPanelCommand: the plug-in's own
// context, under its frame lock, is made current on the host's window for the one frame.

#include <windows.h>

#include "engine/OpenGL.h"
#include "platform/windows/OptionsPanelCommand.h"
#include "platform/windows/OptionsPanelRequest.h"
#include "plugin/FrameLock.h"
#include "plugin/IPlugin.h"

namespace
{

// The frame as drawn, when the request has room for all of it.
bool ReadBack(OptionsPanelRequest& request)
{
    size_t const bytes = size_t(request.m_Width) * size_t(request.m_Height) * 4;
    if (!request.m_Pixels || bytes == 0 || request.m_PixelBytes < bytes)
        return false;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, request.m_Width, request.m_Height, GL_RGBA, GL_UNSIGNED_BYTE, request.m_Pixels);
    return true;
}

} // namespace

PF_Err DrawOptionsPanel(void* extra)
{
    auto* request = static_cast<OptionsPanelRequest*>(extra);
    if (!request || request->m_Size != sizeof(OptionsPanelRequest))
        return PF_Err_BAD_CALLBACK_PARAM;
    HWND const window = static_cast<HWND>(request->m_Window);
    if (!window || !IsWindow(window))
        return PF_Err_BAD_CALLBACK_PARAM;
    // Only a window of the host's own: the panel sets the window's pixel format, which no other
    // program's window (the desktop's, say) should have changed under it.
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != GetCurrentProcessId())
        return PF_Err_BAD_CALLBACK_PARAM;

    IPlugin& plugin = GetPlugin();
    // Before GLOBAL_SETUP there is no context to draw with.
    FrameLock lock(plugin);
    if (!lock.taken())
        return PF_Err_INTERNAL_FAILURE;
    HDC const ownDeviceContext = wglGetCurrentDC();
    HGLRC const context = wglGetCurrentContext();

    HDC const deviceContext = GetDC(window);
    if (GetPixelFormat(deviceContext) == 0)
    {
        int const format = GetPixelFormat(ownDeviceContext);
        PIXELFORMATDESCRIPTOR descriptor{};
        DescribePixelFormat(ownDeviceContext, format, sizeof descriptor, &descriptor);
        SetPixelFormat(deviceContext, format, &descriptor);
    }
    PF_Err err = PF_Err_INTERNAL_FAILURE;
    if (wglMakeCurrent(deviceContext, context))
    {
        while (glGetError() != GL_NO_ERROR)
        {
        }
        RECT client{};
        GetClientRect(window, &client);
        request->m_Width = int32_t(client.right - client.left);
        request->m_Height = int32_t(client.bottom - client.top);
        plugin.showOptions(window);
        request->m_GLError = glGetError();
        request->m_PixelsRead = ReadBack(*request) ? 1 : 0;
        err = PF_Err_NONE;
        // The frame lock gives back the context on its own window.
        wglMakeCurrent(ownDeviceContext, context);
    }
    ReleaseDC(window, deviceContext);
    return err;
}
