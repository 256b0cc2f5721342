#pragma once
// The OpenGL API as the engine calls it. Mesa's libGL exports every entry point, so the Linux build
// calls them directly; the Windows deliverable reaches everything beyond OpenGL 1.1 through GLEW's
// entry points, which the Windows global set-up loads once its context is current.

#if defined(_WIN32)
#include <GL/glew.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif

// Clears the error flags that earlier calls left, so that the next glGetError speaks of the calls
// made after this one. GL keeps at most one flag per kind of error.
inline void ClearGLErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}
