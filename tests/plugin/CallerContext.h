#pragma once

#include "platform/mac/CGL.h"

// A GL context of the test's own, standing for the one the host has current while it calls the
// effect (or leaves current while it renders earlier frames). Not made current on creation.
class CallerContext
{
public:
    CallerContext()
    {
        CGLPixelFormatAttribute const attributes[] = {kCGLPFAAccelerated, CGLPixelFormatAttribute(0)};
        CGLPixelFormatObj format = nullptr;
        GLint count = 0;
        CGLChoosePixelFormat(attributes, &format, &count);
        CGLCreateContext(format, nullptr, &m_Context);
        CGLDestroyPixelFormat(format);
    }
    ~CallerContext()
    {
        CGLSetCurrentContext(nullptr);
        CGLDestroyContext(m_Context);
    }
    CallerContext(CallerContext const&) = delete;
    CallerContext& operator=(CallerContext const&) = delete;

    CGLContextObj get() const
    {
        return m_Context;
    }

private:
    CGLContextObj m_Context = nullptr;
};
