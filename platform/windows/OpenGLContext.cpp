// The Windows variant of the plug-in's OpenGL context (engine/OpenGLContext.h): a WGL context on a hidden
// window that it creates for itself, and an unnamed Win32 mutex object as the frame lock.

#include <windows.h>

#include "engine/OpenGLContext.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace
{

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 360;
// The C runtime's random values: 0 to 32767.
constexpr int kSuffixValues = 0x8000;

// Appends four lower-case hexadecimal digits of the C runtime's next random value (0 to 32767, so
// the first digit is 0 to 7): two plug-in copies in one process get different class names.
template <size_t N>
void AppendRandomSuffix(wchar_t (&name)[N])
{
    wchar_t suffix[8] = {};
    std::swprintf(suffix, 8, L"%04x", static_cast<unsigned>(std::rand()));
    std::wcsncat(name, suffix, N - std::wcslen(name) - 1);
}

} // namespace

OpenGLContext::OpenGLContext()
{
    m_FrameMutex = CreateMutexW(nullptr, FALSE, nullptr);
}

OpenGLContext::~OpenGLContext()
{
    if (m_FrameMutex)
        CloseHandle(static_cast<HANDLE>(m_FrameMutex));
}

int OpenGLContext::init()
{
    std::srand(GetTickCount());

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = m_WindowClassName;
    // Another module file in the process (each has its own copy of this code) that set up in the
    // same millisecond draws the same suffix, and seeds apart can repeat it too: a name that is
    // taken is no failure, the next random value is tried instead. Every value of the range is
    // tried at most about once before set-up gives up.
    for (int attempt = 0;; ++attempt)
    {
        std::wcscpy(m_WindowClassName, L"Quorvix2_Class");
        AppendRandomSuffix(m_WindowClassName);
        if (RegisterClassExW(&windowClass))
            break;
        if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS || attempt >= kSuffixValues)
            throw OpenGLFault(1);
    }
    std::wcscpy(m_WindowName, L"OpenGL_WND");
    AppendRandomSuffix(m_WindowName);

    // Style 0 and never shown: the window only carries the pixel format the context needs.
    HWND window = CreateWindowExW(0, m_WindowClassName, m_WindowName, 0, 0, 0, kWindowWidth, kWindowHeight, nullptr,
                                  nullptr, nullptr, nullptr);
    if (!window)
        throw OpenGLFault(1);
    m_Window = window;

    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cDepthBits = 8;
    HDC deviceContext = GetDC(window);
    m_DeviceContext = deviceContext;
    SetPixelFormat(deviceContext, ChoosePixelFormat(deviceContext, &format), &format);

    // Without a context every later GL call would go nowhere (or crash through null entry points):
    // refused here, as the macOS variant refuses.
    HGLRC context = wglCreateContext(deviceContext);
    if (!context)
        throw OpenGLFault(5);
    m_GLContext = context;
    if (!wglMakeCurrent(deviceContext, context))
        throw OpenGLFault(5);
    return 0;
}

int OpenGLContext::release()
{
    if (m_GLContext)
    {
        wglMakeCurrent(nullptr, nullptr);
        if (!wglDeleteContext(static_cast<HGLRC>(m_GLContext)))
            throw OpenGLFault(2);
        m_GLContext = nullptr;
    }
    if (m_DeviceContext)
    {
        ReleaseDC(static_cast<HWND>(m_Window), static_cast<HDC>(m_DeviceContext));
        m_DeviceContext = nullptr;
    }
    // The class cannot be unregistered while a window of it exists.
    if (m_Window)
    {
        DestroyWindow(static_cast<HWND>(m_Window));
        m_Window = nullptr;
    }
    UnregisterClassW(m_WindowClassName, nullptr);
    return 0;
}

void OpenGLContext::flip()
{
    SwapBuffers(static_cast<HDC>(m_DeviceContext));
}

int OpenGLContext::makeCurrent()
{
    if (!wglMakeCurrent(static_cast<HDC>(m_DeviceContext), static_cast<HGLRC>(m_GLContext)))
        return 7;
    ++m_CurrentLevels;
    return 0;
}

void OpenGLContext::releaseCurrent()
{
    // A level given back while an outer one still holds the context would leave the outer frame
    // drawing into no context at all.
    if (m_CurrentLevels > 0 && --m_CurrentLevels > 0)
        return;
    wglMakeCurrent(static_cast<HDC>(m_DeviceContext), nullptr);
}

bool OpenGLContext::lockFrame()
{
    // An abandoned mutex (its owner thread ended holding it) is owned by this thread now: reporting
    // failure would leave it owned with nobody to release it.
    DWORD const result = WaitForSingleObject(static_cast<HANDLE>(m_FrameMutex), INFINITE);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void OpenGLContext::releaseFrame()
{
    ReleaseMutex(static_cast<HANDLE>(m_FrameMutex));
}
