#pragma once
// Test support for engine code that needs a GL context. A GlTestContext creates an offscreen
// OpenGLContext (EGL surfaceless on this build: no display needed), inits it and takes the frame
// lock (makeCurrent, then lockFrame) for its lifetime; its destructor gives the lock back
// (releaseFrame, then releaseCurrent), destroys the context and makes the context that was current
// before it current again, so they nest. Init failures throw OpenGLFault,
// which gtest reports as a failed test.
//
//   TEST(Thing, Draws) { GlTestContext gl; ... }          // as an RAII object
//   class ThingTest : public GlTest {};                   // as a fixture base
//   TEST_F(ThingTest, Draws) { ... m_Gl.context() ... }
//
// Each test gets a fresh context, so GL names do not carry over from one test to the next.

#include "engine/OpenGLContext.h"

#include <gtest/gtest.h>

class GlTestContext
{
public:
    GlTestContext();
    ~GlTestContext();

    GlTestContext(GlTestContext const&) = delete;
    GlTestContext& operator=(GlTestContext const&) = delete;

    OpenGLContext& context()
    {
        return m_Context;
    }

private:
    CGLContextObj m_Previous;
    OpenGLContext m_Context;
};

class GlTest : public ::testing::Test
{
protected:
    GlTestContext m_Gl;
};
