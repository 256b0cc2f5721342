// Checks the CGL context calls against real GL rendering: choosing a pixel format, creating,
// making current and destroying contexts, keeping a separate current context per thread, and
// sharing objects between contexts. GL_GLEXT_PROTOTYPES is defined before the GL headers so that
// glext.h declares the framebuffer functions that ClearAndRead calls directly.
#define GL_GLEXT_PROTOTYPES 1
#include "platform/mac/CGL.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{

// The attribute list ends with a zero entry.
const CGLPixelFormatAttribute kAccelerated[] = {kCGLPFAAccelerated, static_cast<CGLPixelFormatAttribute>(0)};

// Uses EXPECT rather than ASSERT because it returns a value, so a failure is recorded and the
// caller may still get a null context. The pixel format is destroyed at once, and the tests below
// show the context keeps rendering without it.
CGLContextObj NewContext(CGLContextObj share = nullptr)
{
    CGLPixelFormatObj pix = nullptr;
    GLint npix = 0;
    EXPECT_EQ(CGLChoosePixelFormat(kAccelerated, &pix, &npix), kCGLNoError);
    EXPECT_GE(npix, 1);
    CGLContextObj ctx = nullptr;
    EXPECT_EQ(CGLCreateContext(pix, share, &ctx), kCGLNoError);
    CGLDestroyPixelFormat(pix);
    return ctx;
}

// Clears one pixel's worth of framebuffer object in the current context and reads it back.
GLuint ClearAndRead(float red)
{
    // Renders into a 1 by 1 texture through a framebuffer object, so no window or display is
    // needed. It unbinds and deletes both afterwards, and a clear of 1.0 reads back 255 while 0.0
    // reads back 0.
    GLuint texture = 0, fbo = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glClearColor(red, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    return pixel[0];
}

} // namespace

TEST(CGL, ChoosesOnlyWhatItKnows)
{
    CGLPixelFormatObj pix = nullptr;
    GLint npix = 0;
    EXPECT_EQ(CGLChoosePixelFormat(kAccelerated, &pix, &npix), kCGLNoError);
    EXPECT_NE(pix, nullptr);
    CGLDestroyPixelFormat(pix);

    const CGLPixelFormatAttribute unknown[] = {static_cast<CGLPixelFormatAttribute>(5),
                                               static_cast<CGLPixelFormatAttribute>(0)};
    // An attribute the chooser does not know fails with kCGLBadAttribute and resets both outputs.
    EXPECT_EQ(CGLChoosePixelFormat(unknown, &pix, &npix), kCGLBadAttribute);
    EXPECT_EQ(pix, nullptr);
    EXPECT_EQ(npix, 0);

    // Forcing the no-pixel-format fault makes the choice fail, and passing 0 turns forced faults
    // off again so later tests are unaffected.
    CGLStandInForceFaults(kCGLStandInNoPixelFormat);
    EXPECT_NE(CGLChoosePixelFormat(kAccelerated, &pix, &npix), kCGLNoError);
    EXPECT_EQ(pix, nullptr);
    CGLStandInForceFaults(0);
}

TEST(CGL, ContextsRenderOnlyWhileCurrentAndNeedNoDisplay)
{
    CGLContextObj ctx = NewContext();
    ASSERT_NE(ctx, nullptr);
    // No context is current on the test thread before one is set.
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    ASSERT_EQ(CGLSetCurrentContext(ctx), kCGLNoError);
    EXPECT_EQ(CGLGetCurrentContext(), ctx);
    EXPECT_EQ(ClearAndRead(1.0f), 255u);
    EXPECT_EQ(CGLSetCurrentContext(nullptr), kCGLNoError);
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    EXPECT_EQ(CGLDestroyContext(ctx), kCGLNoError);
}

TEST(CGL, DestroyingTheCurrentContextLeavesNoneCurrent)
{
    CGLContextObj ctx = NewContext();
    CGLSetCurrentContext(ctx);
    EXPECT_EQ(CGLDestroyContext(ctx), kCGLNoError);
    // Destroying the current context also clears the thread's current context, and destroying null
    // is refused.
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    EXPECT_EQ(CGLDestroyContext(nullptr), kCGLBadContext);
}

TEST(CGL, EachThreadHasItsOwnCurrentContext)
{
    CGLContextObj mine = NewContext();
    CGLContextObj theirs = NewContext();
    CGLSetCurrentContext(mine);
    // The new thread starts with no current context, and what it makes current there leaves the
    // main thread's current context unchanged. The join makes the thread finish before the checks
    // below run.
    std::thread(
        [&]
        {
            EXPECT_EQ(CGLGetCurrentContext(), nullptr);
            EXPECT_EQ(CGLSetCurrentContext(theirs), kCGLNoError);
            EXPECT_EQ(ClearAndRead(0.0f), 0u);
            CGLSetCurrentContext(nullptr);
        })
        .join();
    EXPECT_EQ(CGLGetCurrentContext(), mine);
    EXPECT_EQ(ClearAndRead(1.0f), 255u);
    CGLSetCurrentContext(nullptr);
    CGLDestroyContext(theirs);
    CGLDestroyContext(mine);
}

TEST(CGL, SharedContextsSeeEachOthersObjects)
{
    CGLContextObj first = NewContext();
    CGLContextObj second = NewContext(first);
    ASSERT_NE(second, nullptr);
    CGLSetCurrentContext(first);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Binding is what creates the texture object; a name from glGenTextures alone does not count
    // as a texture for glIsTexture.
    glBindTexture(GL_TEXTURE_2D, texture);
    // glFinish completes the first context's commands before the second context looks for the
    // texture.
    glFinish();
    CGLSetCurrentContext(second);
    EXPECT_TRUE(glIsTexture(texture));
    CGLSetCurrentContext(nullptr);
    CGLDestroyContext(second);
    CGLDestroyContext(first);
}
