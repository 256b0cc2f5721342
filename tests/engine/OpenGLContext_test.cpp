#include "engine/OpenGLContext.h"

#include "tests/engine/GlTestContext.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{

// Clears forced stand-in faults even when an assertion leaves the test early.
struct ForcedFaults
{
    explicit ForcedFaults(unsigned faults)
    {
        CGLStandInForceFaults(faults);
    }
    ~ForcedFaults()
    {
        CGLStandInForceFaults(0);
    }
};

// A context that someone else (the host, say) has made current on this thread.
struct HostContext
{
    HostContext()
    {
        const CGLPixelFormatAttribute attributes[] = {kCGLPFAAccelerated, static_cast<CGLPixelFormatAttribute>(0)};
        CGLPixelFormatObj pixelFormat = nullptr;
        GLint formats = 0;
        CGLChoosePixelFormat(attributes, &pixelFormat, &formats);
        CGLCreateContext(pixelFormat, nullptr, &m_Context);
        CGLDestroyPixelFormat(pixelFormat);
    }
    ~HostContext()
    {
        CGLDestroyContext(m_Context);
    }
    CGLContextObj m_Context = nullptr;
};

CGLContextObj Current()
{
    return CGLGetCurrentContext();
}

} // namespace

TEST(OpenGLContext, InitCreatesWithoutMakingCurrent)
{
    HostContext host;
    ASSERT_NE(host.m_Context, nullptr);
    for (CGLContextObj before : {static_cast<CGLContextObj>(nullptr), host.m_Context})
    {
        CGLSetCurrentContext(before);
        OpenGLContext gl;
        EXPECT_EQ(gl.init(true), 0);
        EXPECT_EQ(Current(), before);
        EXPECT_EQ(gl.release(), 0);
    }
    CGLSetCurrentContext(nullptr);
}

TEST(OpenGLContext, ForcedFailuresThrowTheirCodes)
{
    const struct
    {
        unsigned fault;
        int code;
    } cases[] = {{kCGLStandInNoPixelFormat, 1}, {kCGLStandInNoContext, 5}};
    for (auto const& c : cases)
    {
        ForcedFaults forced(c.fault);
        OpenGLContext gl;
        try
        {
            gl.init(true);
            ADD_FAILURE() << "init succeeded with fault " << c.fault;
        }
        catch (OpenGLFault const& fault)
        {
            EXPECT_EQ(fault.code(), c.code);
        }
        EXPECT_EQ(Current(), nullptr);
    }
    // Once the machine has a renderer again, a new context comes up as usual.
    OpenGLContext gl;
    EXPECT_EQ(gl.init(true), 0);
    gl.release();
}

TEST(OpenGLContext, ReleaseFailureThrowsTwo)
{
    OpenGLContext gl;
    gl.init(true);
    {
        ForcedFaults forced(kCGLStandInNoDestroy);
        try
        {
            gl.release();
            ADD_FAILURE() << "release succeeded although the context could not be destroyed";
        }
        catch (OpenGLFault const& fault)
        {
            EXPECT_EQ(fault.code(), 2);
        }
    }
    EXPECT_EQ(gl.release(), 0);
}

TEST(OpenGLContext, MadeCurrentItRendersWithTheLegacyProfile)
{
    GlTestContext gl;
    // Fixed-function state and display lists exist only in a compatibility context.
    GLint profile = 0;
    glGetIntegerv(0x9126 /* GL_CONTEXT_PROFILE_MASK */, &profile);
    EXPECT_TRUE(profile & 0x2 /* compatibility */) << profile;
    GLuint list = glGenLists(1);
    EXPECT_NE(list, 0u);
    glDeleteLists(list, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
}

TEST(OpenGLContext, ReleaseCurrentRestoresTheSavedContext)
{
    HostContext host;
    OpenGLContext gl;
    gl.init(true);

    // Someone else's context comes back.
    CGLSetCurrentContext(host.m_Context);
    EXPECT_EQ(gl.makeCurrent(), 0);
    EXPECT_NE(Current(), host.m_Context);
    gl.releaseCurrent();
    EXPECT_EQ(Current(), host.m_Context);

    // None current before: none current after.
    CGLSetCurrentContext(nullptr);
    gl.makeCurrent();
    EXPECT_NE(Current(), nullptr);
    gl.releaseCurrent();
    EXPECT_EQ(Current(), nullptr);

    // One slot, no stack: the second makeCurrent remembers this context itself.
    gl.makeCurrent();
    CGLContextObj mine = Current();
    gl.makeCurrent();
    gl.releaseCurrent();
    EXPECT_EQ(Current(), mine);

    EXPECT_EQ(gl.release(), 0);
    EXPECT_EQ(Current(), nullptr);
}

TEST(OpenGLContext, FrameLockNestsOnOneThreadAndExcludesOthers)
{
    OpenGLContext gl;
    ASSERT_TRUE(gl.lockFrame());
    ASSERT_TRUE(gl.lockFrame());

    std::atomic<bool> acquired{false};
    std::thread other(
        [&]
        {
            EXPECT_TRUE(gl.lockFrame());
            acquired = true;
            gl.releaseFrame();
        });
    // Not a timing test: the other thread must simply not have got in while the lock is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired);
    gl.releaseFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired) << "one release of a twice-taken lock let another thread in";
    gl.releaseFrame();
    other.join();
    EXPECT_TRUE(acquired);
}

TEST(OpenGLContext, CurrentContextIsPerThread)
{
    GlTestContext gl;
    CGLContextObj mine = Current();
    ASSERT_NE(mine, nullptr);
    CGLContextObj seenElsewhere = mine;
    std::thread([&] { seenElsewhere = Current(); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_EQ(Current(), mine);
}
