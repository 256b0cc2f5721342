#pragma once
// The plug-in's own offscreen OpenGL context and the frame lock that serialises every use of it.
// The frame lock is taken as makeCurrent() (which must return 0) followed by lockFrame(), and
// given back as releaseFrame() followed by releaseCurrent(). Both halves nest on one thread.
//
// Two variants share this interface: the macOS one over CGL with a recursive POSIX mutex
// (engine/OpenGLContext.cpp), and the Windows one with WGL on a hidden window of its own and a
// Win32 mutex object, which its owner may take again (platform/windows/OpenGLContext.cpp).

#include "engine/OpenGLFault.h"

#if defined(_WIN32)
#include <atomic>
#else
#include "platform/mac/CGL.h"

#include <pthread.h>
#endif

class OpenGLContext
{
public:
    // Creates the frame mutex; no GL call until init().
    OpenGLContext();
    // Destroys the frame mutex, not the GL context: that is release()'s job.
    virtual ~OpenGLContext();

    OpenGLContext(OpenGLContext const&) = delete;
    OpenGLContext& operator=(OpenGLContext const&) = delete;

#if defined(_WIN32)
    // Registers a window class, creates the hidden 640x360 window, its pixel format and the GL
    // context, and leaves the context current on the calling thread. Returns 0; throws OpenGLFault
    // 1 (no window class or window) or 5 (no GL context, or it cannot be made current).
    int init();
#else
    // Creates the context (legacy profile, no drawable) without making it current. Returns 0;
    // throws OpenGLFault 1 (no pixel format) or 5 (no context). The argument changes nothing.
    int init(bool offscreen);
#endif
    // Makes no context current and destroys this one. Returns 0; throws OpenGLFault 2. Called at
    // most once, and nothing but the destructor follows it. (Windows: also gives the window back.)
    int release();
    // macOS: nothing to show, the context has no visible surface. Windows: swaps the hidden
    // window's buffers.
    void flip();
    // macOS: remembers the context current now and makes this one current; always 0.
    // Windows: 0, or 7 when the context cannot be made current (for instance while it is current
    // on another thread); nothing is remembered.
    int makeCurrent();
    // macOS: makes the remembered context current again. There is one slot, no stack: after two
    // makeCurrent() calls this context is what was remembered, so it stays current.
    // Windows: gives back one makeCurrent(); the last one leaves no GL context current on the
    // thread, while a nested level (the feedback road renders the effect's own layer from inside a
    // frame) keeps the context current for the frame around it.
    void releaseCurrent();
    // Takes the frame mutex, waiting without a time-out; true when this thread now holds it.
    bool lockFrame();
    void releaseFrame();
#if !defined(_WIN32)
    // The context object itself (what the leak check of a sanitized build sees).
    void const* nativeContext() const
    {
        return m_Context;
    }
#endif

private:
#if defined(_WIN32)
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
#else
    pthread_mutex_t m_FrameMutex;
    pthread_mutexattr_t m_FrameMutexAttr;
    CGLContextObj m_Context;
    CGLContextObj m_SavedContext;
#endif
};
