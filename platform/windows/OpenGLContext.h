#pragma once
// The Windows deliverable's offscreen OpenGL context: a WGL context on a hidden window of its own,
// and a Win32 mutex object as the frame lock. A thread that owns the mutex may wait for it again
// (and releases it as often), so the frame lock nests as on macOS. Unlike the macOS variant nothing
// is saved or restored: once the outermost level is given back, no GL context is current on the
// thread. Included through engine/OpenGLContext.h.

#include "engine/OpenGLFault.h"

#include <atomic>

class OpenGLContext
{
public:
    // Creates the frame mutex (unnamed, not owned); no window or GL call until init().
    OpenGLContext();
    // Closes the frame mutex; the GL context is release()'s.
    virtual ~OpenGLContext();

    OpenGLContext(OpenGLContext const&) = delete;
    OpenGLContext& operator=(OpenGLContext const&) = delete;

    // Registers a window class, creates the hidden 640x360 window, its pixel format and the GL
    // context, and leaves the context current on the calling thread. Returns 0; throws OpenGLFault
    // 1 (no window class or window) or 5 (no GL context, or it cannot be made current).
    int init();
    // Makes no context current, deletes the GL context (OpenGLFault 2 when that fails), gives the
    // device context back, destroys the window and unregisters its class. Returns 0.
    int release();
    void flip();
    // 0, or 7 when the context cannot be made current (for instance while it is current on
    // another thread).
    int makeCurrent();
    // Gives back one makeCurrent(); the last one leaves no GL context current on the calling thread.
    // A nested level (the feedback road renders the effect's own layer from inside a frame) keeps
    // the context current for the frame around it.
    void releaseCurrent();
    // Waits for the frame mutex without a time-out; true once this thread owns it.
    bool lockFrame();
    void releaseFrame();

private:
    // Handles as the system gives them: a mutex, a window (HWND), its device context (HDC) and the
    // rendering context (HGLRC).
    void* m_FrameMutex = nullptr;
    void* m_Window = nullptr;
    void* m_DeviceContext = nullptr;
    void* m_GLContext = nullptr;
    wchar_t m_WindowClassName[32] = {};
    wchar_t m_WindowName[32] = {};
    // Successful makeCurrent() calls not yet given back; only the thread that has the context
    // current can change it.
    std::atomic<int> m_CurrentLevels{0};
};
