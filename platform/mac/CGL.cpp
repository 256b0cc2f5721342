#include "platform/mac/CGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

struct _CGLPixelFormatObject
{
    EGLConfig config;
};

struct _CGLContextObject
{
    EGLContext context;
};

namespace
{

std::atomic<unsigned> s_Faults{0};
thread_local CGLContextObj s_Current = nullptr;

// One display for the process, never terminated: contexts of any thread may still live on it at exit.
EGLDisplay Display()
{
    static EGLDisplay s_Display = EGL_NO_DISPLAY;
    static std::once_flag s_Once;
    std::call_once(s_Once,
                   []
                   {
                       EGLDisplay dpy =
                           eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
                       if (dpy == EGL_NO_DISPLAY)
                           return;
                       EGLint major = 0, minor = 0;
                       if (!eglInitialize(dpy, &major, &minor))
                           return;
                       // Contexts are made current without any surface.
                       const char* ext = eglQueryString(dpy, EGL_EXTENSIONS);
                       if (!ext || !std::strstr(ext, "EGL_KHR_surfaceless_context"))
                       {
                           eglTerminate(dpy);
                           return;
                       }
                       s_Display = dpy;
                   });
    return s_Display;
}

bool Faulty(unsigned fault)
{
    return (s_Faults.load() & fault) != 0;
}

// The bound API is thread state, and eglMakeCurrent with no context releases the context of the
// bound API only, so every thread binds OpenGL before it switches.
bool BindOpenGL()
{
    return eglBindAPI(EGL_OPENGL_API) == EGL_TRUE;
}

} // namespace

void CGLStandInForceFaults(unsigned faults)
{
    s_Faults.store(faults);
}

CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute* attribs, CGLPixelFormatObj* pix, GLint* npix)
{
    if (!pix || !npix)
        return kCGLBadAttribute;
    *pix = nullptr;
    *npix = 0;
    if (attribs)
    {
        for (const CGLPixelFormatAttribute* a = attribs; *a != 0; ++a)
        {
            // Any Mesa renderer, llvmpipe included, counts as accelerated here.
            if (*a != kCGLPFAAccelerated)
                return kCGLBadAttribute;
        }
    }
    if (Faulty(kCGLStandInNoPixelFormat))
        return kCGLBadPixelFormat;
    EGLDisplay dpy = Display();
    if (dpy == EGL_NO_DISPLAY)
        return kCGLBadDisplay;

    // No surface will ever be made, so any surface type does (EGL asks for windows by default).
    const EGLint wanted[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE,     8, EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,    8, EGL_ALPHA_SIZE,      8,
                             EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(dpy, wanted, &config, 1, &count) || count < 1)
        return kCGLBadPixelFormat;
    *pix = new (std::nothrow) _CGLPixelFormatObject{config};
    if (!*pix)
        return kCGLBadAlloc;
    *npix = 1;
    return kCGLNoError;
}

CGLError CGLDestroyPixelFormat(CGLPixelFormatObj pix)
{
    delete pix;
    return kCGLNoError;
}

CGLError CGLCreateContext(CGLPixelFormatObj pix, CGLContextObj share, CGLContextObj* ctx)
{
    if (!ctx)
        return kCGLBadAttribute;
    *ctx = nullptr;
    if (!pix)
        return kCGLBadPixelFormat;
    if (Faulty(kCGLStandInNoContext))
        return kCGLBadContext;
    EGLDisplay dpy = Display();
    if (dpy == EGL_NO_DISPLAY || !BindOpenGL())
        return kCGLBadDisplay;
    // No version asked for: Mesa hands out its highest compatibility-profile version.
    const EGLint attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(dpy, pix->config, share ? share->context : EGL_NO_CONTEXT, attribs);
    if (context == EGL_NO_CONTEXT)
        return kCGLBadContext;
    *ctx = new (std::nothrow) _CGLContextObject{context};
    if (!*ctx)
    {
        eglDestroyContext(dpy, context);
        return kCGLBadAlloc;
    }
    return kCGLNoError;
}

CGLError CGLDestroyContext(CGLContextObj ctx)
{
    if (!ctx)
        return kCGLBadContext;
    if (Faulty(kCGLStandInNoDestroy))
        return kCGLBadContext;
    EGLDisplay dpy = Display();
    if (s_Current == ctx)
    {
        BindOpenGL();
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        s_Current = nullptr;
    }
    // EGL defers the destruction of a context that is still current on another thread.
    if (!eglDestroyContext(dpy, ctx->context))
        return kCGLBadContext;
    delete ctx;
    return kCGLNoError;
}

CGLError CGLSetCurrentContext(CGLContextObj ctx)
{
    if (ctx == s_Current)
        return kCGLNoError;
    EGLDisplay dpy = Display();
    if (dpy == EGL_NO_DISPLAY || !BindOpenGL())
        return kCGLBadDisplay;
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx ? ctx->context : EGL_NO_CONTEXT))
        return ctx ? kCGLBadContext : kCGLBadState;
    s_Current = ctx;
    return kCGLNoError;
}

CGLContextObj CGLGetCurrentContext(void)
{
    return s_Current;
}
