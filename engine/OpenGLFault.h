#pragma once

#include <cstdint>

// Thrown out of OpenGLContext's init() and release(); caught only at the host entry point.
// Codes: 1 no pixel format (macOS) or no window class or window (Windows), 2 context not destroyed,
// 5 context not created.
class OpenGLFault
{
public:
    explicit OpenGLFault(int32_t code) : m_Code(code) {}
    int32_t code() const
    {
        return m_Code;
    }

    int32_t m_Code;
};
