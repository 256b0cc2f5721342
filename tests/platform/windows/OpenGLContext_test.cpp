// The Windows OpenGL context under wine: its hidden window, the context it leaves current, and the
// frame lock's nesting and cross-thread behaviour.

#include <windows.h>

#include "engine/OpenGL.h"
#include "engine/OpenGLContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cwctype>
#include <string>
#include <thread>

namespace
{

// Tests the Windows OpenGL context: after init it is current on a hidden 640 by 360 window whose
// class name and title end in a four-digit hexadecimal suffix. makeCurrent and releaseCurrent
// nest, so only the outermost release clears the current context. lockFrame nests on one thread
// and keeps another thread waiting until every level is released. The fixture runs init in SetUp
// and release in TearDown, so each test starts with the context current on the test thread.
struct WindowInfo
{
    HWND m_Window = nullptr;
    std::wstring m_ClassName;
    std::wstring m_Title;
};

// The calling thread's window whose class name starts with the context's class prefix.
WindowInfo FindContextWindow()
{
    WindowInfo found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL
        {
            // The 64-character buffers hold the 14-character class stem plus its four digits with
            // room to spare.
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            // rfind from position 0 tests for a prefix. Returning TRUE for other windows keeps the
            // enumeration going, and FALSE below stops it at the first match.
            if (std::wstring(name).rfind(L"Quorvix2_Class", 0) != 0)
                return TRUE;
            auto* info = reinterpret_cast<WindowInfo*>(data);
            wchar_t title[64] = {};
            GetWindowTextW(window, title, 64);
            *info = {window, name, title};
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The name's fixed part followed by four lower-case hexadecimal digits, the first 0 to 7.
::testing::AssertionResult HasRandomSuffix(std::wstring const& name, std::wstring const& stem)
{
    // The name must be the stem plus exactly four characters: "OpenGL_WND" (10 characters) needs a
    // 14-character title.
    if (name.size() != stem.size() + 4 || name.compare(0, stem.size(), stem) != 0)
        return ::testing::AssertionFailure() << "unexpected name length or stem";
    for (size_t i = stem.size(); i < name.size(); ++i)
        if (!std::iswdigit(name[i]) && !(name[i] >= L'a' && name[i] <= L'f'))
            return ::testing::AssertionFailure() << "suffix is not lower-case hexadecimal";
    // Every digit and 'a'-'f' sort after '7' or below it, so only '0' to '7' pass here: a suffix
    // of "7fa0" passes and "8000" fails.
    if (name[stem.size()] > L'7')
        return ::testing::AssertionFailure() << "first suffix digit above 7";
    return ::testing::AssertionSuccess();
}

class WindowsContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_Context.init(), 0);
    }
    void TearDown() override
    {
        m_Context.release();
    }

    OpenGLContext m_Context;
};

TEST_F(WindowsContext, InitLeavesItsContextCurrentOnAHidden640x360WindowWithRandomisedNames)
{
    EXPECT_NE(wglGetCurrentContext(), nullptr);
    EXPECT_NE(glGetString(GL_VERSION), nullptr);

    WindowInfo const info = FindContextWindow();
    ASSERT_NE(info.m_Window, nullptr);
    EXPECT_TRUE(HasRandomSuffix(info.m_ClassName, L"Quorvix2_Class"));
    EXPECT_TRUE(HasRandomSuffix(info.m_Title, L"OpenGL_WND"));
    EXPECT_FALSE(IsWindowVisible(info.m_Window));
    RECT rect = {};
    ASSERT_TRUE(GetWindowRect(info.m_Window, &rect));
    EXPECT_EQ(rect.right - rect.left, 640);
    EXPECT_EQ(rect.bottom - rect.top, 360);
}

TEST_F(WindowsContext, ANestedLevelKeepsTheContextCurrentUntilTheOutermostIsGivenBack)
{
    // This is the fixture's own context, current since SetUp, which the inner releaseCurrent must
    // leave in place.
    HGLRC const own = wglGetCurrentContext();
    ASSERT_EQ(m_Context.makeCurrent(), 0);
    ASSERT_EQ(m_Context.makeCurrent(), 0);
    m_Context.releaseCurrent();
    EXPECT_EQ(wglGetCurrentContext(), own) << "the outer frame would draw into no context";
    m_Context.releaseCurrent();
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

TEST_F(WindowsContext, ReleaseCurrentLeavesNoContextCurrentEvenWhenAnotherWasCurrentBefore)
{
    // Another context of the thread is current when the frame lock is taken.
    OpenGLContext other;
    ASSERT_EQ(other.init(), 0);
    HGLRC const before = wglGetCurrentContext();
    ASSERT_NE(before, nullptr);

    // Taking the lock switches away from the other context, and the release afterwards does not
    // restore it.
    ASSERT_EQ(m_Context.makeCurrent(), 0);
    EXPECT_NE(wglGetCurrentContext(), before);
    m_Context.releaseCurrent();
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    other.release();
}

TEST_F(WindowsContext, FrameLockNestsOnItsThreadWhileAnotherThreadWaitsForBothReleases)
{
    ASSERT_TRUE(m_Context.lockFrame());
    ASSERT_TRUE(m_Context.lockFrame());

    std::atomic<bool> taken{false};
    std::thread other(
        [&]
        {
            // This blocks until the test thread has given back both of its nested levels.
            if (m_Context.lockFrame())
            {
                taken = true;
                m_Context.releaseFrame();
            }
        });
    // The pauses give the waiting thread time to get in if it wrongly could.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken);
    m_Context.releaseFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken) << "one release of two let the other thread in";
    m_Context.releaseFrame();
    other.join();
    EXPECT_TRUE(taken);
}

TEST_F(WindowsContext, MakeCurrentOnASecondThreadWhileTheFirstHoldsTheContextAnswers7)
{
    ASSERT_EQ(m_Context.makeCurrent(), 0);
    int answer = -1;
    // Joining before the check makes the read of answer follow the thread's write.
    std::thread([&] { answer = m_Context.makeCurrent(); }).join();
    EXPECT_EQ(answer, 7);

    // Once the first thread lets go, the second may take it.
    m_Context.releaseCurrent();
    std::thread(
        [&]
        {
            answer = m_Context.makeCurrent();
            // The second thread gives back its hold before it ends.
            m_Context.releaseCurrent();
        })
        .join();
    EXPECT_EQ(answer, 0);
}

} // namespace
