#pragma once
// CGL as the engine and the entry point use it, for the Linux build: an offscreen OpenGL context
// chosen, created, made current and destroyed. Implemented over EGL on Mesa's surfaceless platform
// (no X server, no drawable), OpenGL API in the compatibility profile, so the fixed-function
// matrices, quads and display lists the engine relies on are all there.

#ifdef __cplusplus
extern "C"
{
#endif

    // The same type as GL's own; declared here so that including this header leaves the choice of GL
    // headers (and of GL_GLEXT_PROTOTYPES) to the file that includes it.
    typedef int GLint;

    typedef struct _CGLContextObject* CGLContextObj;
    typedef struct _CGLPixelFormatObject* CGLPixelFormatObj;

    typedef enum _CGLPixelFormatAttribute
    {
        kCGLPFAAccelerated = 73,
    } CGLPixelFormatAttribute;

    typedef enum _CGLError
    {
        kCGLNoError = 0,
        kCGLBadAttribute = 10000,
        kCGLBadPixelFormat = 10002,
        kCGLBadContext = 10004,
        kCGLBadDisplay = 10006,
        kCGLBadState = 10007,
        kCGLBadAlloc = 10016,
    } CGLError;

    // attribs ends with 0. No matching format: *pix is null, *npix 0, kCGLBadPixelFormat.
    CGLError CGLChoosePixelFormat(const CGLPixelFormatAttribute* attribs, CGLPixelFormatObj* pix, GLint* npix);
    CGLError CGLDestroyPixelFormat(CGLPixelFormatObj pix);

    // share must be null or a context created here; *ctx is null when creation fails.
    CGLError CGLCreateContext(CGLPixelFormatObj pix, CGLContextObj share, CGLContextObj* ctx);
    // A context that is current on the calling thread stops being current first.
    CGLError CGLDestroyContext(CGLContextObj ctx);

    // The current context is per thread; null makes none current.
    CGLError CGLSetCurrentContext(CGLContextObj ctx);
    CGLContextObj CGLGetCurrentContext(void);

#ifdef __cplusplus
}

// Not part of CGL: lets tests drive the failure roads that a real machine rarely takes. The faults
// stay in force until cleared with CGLStandInForceFaults(0).
enum CGLStandInFault : unsigned
{
    kCGLStandInNoPixelFormat = 1u << 0, // CGLChoosePixelFormat finds nothing
    kCGLStandInNoContext = 1u << 1,     // CGLCreateContext creates nothing
    kCGLStandInNoDestroy = 1u << 2,     // CGLDestroyContext fails and destroys nothing
};
void CGLStandInForceFaults(unsigned faults);
#endif
