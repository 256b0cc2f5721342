#include "engine/OpenGLContext.h"

#include <GL/gl.h>

OpenGLContext::OpenGLContext() : m_FrameMutex(), m_FrameMutexAttr(), m_Context(nullptr), m_SavedContext(nullptr)
{
    pthread_mutexattr_init(&m_FrameMutexAttr);
    // The feedback road re-enters a frame on the thread that already holds the lock.
    pthread_mutexattr_settype(&m_FrameMutexAttr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_FrameMutex, &m_FrameMutexAttr);
}

OpenGLContext::~OpenGLContext()
{
    pthread_mutex_destroy(&m_FrameMutex);
    pthread_mutexattr_destroy(&m_FrameMutexAttr);
}

int OpenGLContext::init(bool)
{
    // No profile asked for: the legacy profile keeps the fixed-function matrices, quads and
    // display lists that the engine draws with.
    const CGLPixelFormatAttribute attributes[] = {kCGLPFAAccelerated, static_cast<CGLPixelFormatAttribute>(0)};
    CGLPixelFormatObj pixelFormat = nullptr;
    GLint formats = 0;
    CGLChoosePixelFormat(attributes, &pixelFormat, &formats);
    if (!pixelFormat)
        throw OpenGLFault(1);
    CGLCreateContext(pixelFormat, nullptr, &m_Context);
    CGLDestroyPixelFormat(pixelFormat);
    if (!m_Context)
        throw OpenGLFault(5);
    glFlush();
    return 0;
}

int OpenGLContext::release()
{
    CGLSetCurrentContext(nullptr);
    if (CGLDestroyContext(m_Context) != kCGLNoError)
        throw OpenGLFault(2);
    return 0;
}

void OpenGLContext::flip() {}

int OpenGLContext::makeCurrent()
{
    m_SavedContext = CGLGetCurrentContext();
    CGLSetCurrentContext(m_Context);
    return 0;
}

void OpenGLContext::releaseCurrent()
{
    CGLSetCurrentContext(m_SavedContext);
}

bool OpenGLContext::lockFrame()
{
    return pthread_mutex_lock(&m_FrameMutex) == 0;
}

void OpenGLContext::releaseFrame()
{
    pthread_mutex_unlock(&m_FrameMutex);
}
