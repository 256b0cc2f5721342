#pragma once
// The plug-in's own offscreen OpenGL context and the frame lock that serialises every use of it.
// The frame lock is taken as makeCurrent() (which must return 0) followed by lockFrame(), and
// given back as releaseFrame() followed by releaseCurrent(). Both halves nest on one thread.

#include "engine/OpenGLFault.h"

#if defined(_WIN32)
// The Windows deliverable's variant: WGL on a hidden window, a Win32 mutex as the frame lock.
#include "platform/windows/OpenGLContext.h"
#else

#include "platform/mac/CGL.h"

#include <pthread.h>

#include <cstdint>

class OpenGLContext
{
public:
    OpenGLContext();
    // Destroys the frame mutex, not the GL context: that is release()'s job.
    virtual ~OpenGLContext();

    OpenGLContext(OpenGLContext const&) = delete;
    OpenGLContext& operator=(OpenGLContext const&) = delete;

    // Creates the context (legacy profile, no drawable) without making it current. Returns 0;
    // throws OpenGLFault 1 (no pixel format) or 5 (no context). The argument changes nothing.
    int init(bool offscreen);
    // Makes no context current and destroys this one. Returns 0; throws OpenGLFault 2. Called at
    // most once, and nothing but the destructor follows it.
    int release();
    // Nothing to show: the context has no visible surface.
    void flip();
    // Remembers the context current now and makes this one current. Always 0.
    int makeCurrent();
    // Makes the remembered context current again. There is one slot, no stack: after two
    // makeCurrent() calls this context is what was remembered, so it stays current.
    void releaseCurrent();
    // Locks the recursive frame mutex; true when it is now held.
    bool lockFrame();
    void releaseFrame();

private:
    pthread_mutex_t m_FrameMutex;
    pthread_mutexattr_t m_FrameMutexAttr;
    CGLContextObj m_Context;
    CGLContextObj m_SavedContext;
};

#endif
