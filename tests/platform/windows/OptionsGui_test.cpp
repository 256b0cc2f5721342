// The Windows options panel under wine: the panel drawn with a context of the plug-in's kind into
// hidden windows, its one-time set-up, the picture it draws, its input through the system's cursor
// and mouse-button state, and windows of awkward sizes.

#include <windows.h>

#include "engine/OpenGL.h"
#include "engine/OpenGLContext.h"
#include "host/windows/OptionsPanel.h"
#include "platform/windows/OptionsGui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <io.h>
#include <malloc.h>
#include <string>
#include <vector>

namespace
{

using host::HiddenWindow;

// The plug-in's context, made as its global set-up makes it; shared by every test of the process,
// as the panel's state is.
OpenGLContext* s_Context = nullptr;
HDC s_ContextDeviceContext = nullptr;
HGLRC s_GLContext = nullptr;

class OptionsGuiEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        s_Context = new OpenGLContext();
        ASSERT_EQ(s_Context->init(), 0);
        ASSERT_EQ(glewInit(), GLEW_OK);
        s_ContextDeviceContext = wglGetCurrentDC();
        s_GLContext = wglGetCurrentContext();
    }
};

testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new OptionsGuiEnvironment);

struct Rgb
{
    int r, g, b;
    bool operator==(Rgb const& o) const
    {
        return r == o.r && g == o.g && b == o.b;
    }
};

std::ostream& operator<<(std::ostream& out, Rgb const& c)
{
    return out << c.r << "/" << c.g << "/" << c.b;
}

constexpr Rgb kClearColour{28, 48, 62};

// A hidden window with the plug-in's context current on it, as the panel's caller provides.
class PanelWindow
{
public:
    PanelWindow(int width, int height) : m_Window(width, height), m_Width(width), m_Height(height)
    {
        HWND const window = hwnd();
        m_DeviceContext = window ? GetDC(window) : nullptr;
        if (!m_DeviceContext)
            return;
        int const format = GetPixelFormat(s_ContextDeviceContext);
        PIXELFORMATDESCRIPTOR descriptor{};
        DescribePixelFormat(s_ContextDeviceContext, format, sizeof descriptor, &descriptor);
        m_Ready = SetPixelFormat(m_DeviceContext, format, &descriptor) && wglMakeCurrent(m_DeviceContext, s_GLContext);
    }
    ~PanelWindow()
    {
        wglMakeCurrent(s_ContextDeviceContext, s_GLContext);
        if (m_DeviceContext)
            ReleaseDC(hwnd(), m_DeviceContext);
    }
    HWND hwnd() const
    {
        return static_cast<HWND>(m_Window.handle());
    }
    bool ready() const
    {
        return m_Ready;
    }

    // One frame; the first GL error it raised (0 none).
    GLenum draw()
    {
        while (glGetError() != GL_NO_ERROR)
        {
        }
        OptionsGui::drawFrame(hwnd());
        return glGetError();
    }
    // The client rectangle as drawn, RGB, top row first.
    std::vector<Rgb> pixels() const
    {
        std::vector<uint8_t> rgba(size_t(m_Width) * m_Height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<Rgb> out(size_t(m_Width) * m_Height);
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
            {
                uint8_t const* p = &rgba[(size_t(m_Height - 1 - y) * m_Width + x) * 4];
                out[size_t(y) * m_Width + x] = {p[0], p[1], p[2]};
            }
        return out;
    }
    // Moves the system's cursor over client point (x, y).
    void moveTo(int x, int y) const
    {
        POINT p{x, y};
        ClientToScreen(hwnd(), &p);
        SetCursorPos(p.x, p.y);
    }

private:
    HiddenWindow m_Window;
    int m_Width, m_Height;
    HDC m_DeviceContext = nullptr;
    bool m_Ready = false;
};

// The left mouse button as the system's input queue sees it: SendInput goes through wine's server,
// which keeps the state GetAsyncKeyState reports, with no visible window needed under the cursor.
void LeftButton(bool down)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &input, sizeof input);
}

// What the module writes to the process's standard output while f runs.
template <typename F>
std::string CapturedStdout(F f)
{
    char path[MAX_PATH], folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "qxo", 0, path);
    std::fflush(stdout);
    int const saved = _dup(1);
    FILE* capture = std::fopen(path, "wb");
    _dup2(_fileno(capture), 1);
    f();
    std::fflush(stdout);
    _dup2(saved, 1);
    _close(saved);
    std::fclose(capture);
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    DeleteFileA(path);
    return text;
}

// The next name each kind of GL object would get: equal before and after some frames when the
// frames made no object (the probes themselves are kept, so no freed name comes back).
struct NameProbe
{
    GLuint m_Texture = 0, m_Buffer = 0, m_VertexArray = 0, m_Shader = 0;
    static NameProbe Take()
    {
        NameProbe p;
        glGenTextures(1, &p.m_Texture);
        glGenBuffers(1, &p.m_Buffer);
        glGenVertexArrays(1, &p.m_VertexArray);
        p.m_Shader = glCreateShader(GL_FRAGMENT_SHADER);
        return p;
    }
};

TEST(OptionsGui, TheFirstFrameSetsUpContextDeviceAndFontTextureAndLaterFramesCreateNothing)
{
    ASSERT_TRUE(OptionsGui::state().m_FirstFrame) << "runs before any other frame of this process";
    PanelWindow window(320, 240);
    ASSERT_TRUE(window.ready());
    EXPECT_EQ(window.draw(), GLenum(GL_NO_ERROR));

    OptionsGui::State const& state = OptionsGui::state();
    OptionsGui::Device const device = state.m_Device;
    EXPECT_FALSE(state.m_FirstFrame);
    EXPECT_TRUE(glIsProgram(device.m_Program));
    EXPECT_TRUE(glIsShader(device.m_VertexShader));
    EXPECT_TRUE(glIsShader(device.m_FragmentShader));
    EXPECT_TRUE(glIsBuffer(device.m_VertexBuffer));
    EXPECT_TRUE(glIsBuffer(device.m_ElementBuffer));
    EXPECT_TRUE(glIsVertexArray(device.m_VertexArray));
    EXPECT_TRUE(glIsTexture(device.m_FontTexture));
    EXPECT_EQ(device.m_NullTexture.texture.id, int(device.m_FontTexture));
    ASSERT_NE(state.m_Atlas.default_font, nullptr);
    EXPECT_EQ(state.m_Context.style.font, &state.m_Atlas.default_font->handle);

    NameProbe const before = NameProbe::Take();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window.draw(), GLenum(GL_NO_ERROR));
    NameProbe const after = NameProbe::Take();
    EXPECT_EQ(after.m_Texture, before.m_Texture + 1);
    EXPECT_EQ(after.m_Buffer, before.m_Buffer + 1);
    EXPECT_EQ(after.m_VertexArray, before.m_VertexArray + 1);
    EXPECT_EQ(after.m_Shader, before.m_Shader + 1);
    OptionsGui::Device const later = OptionsGui::state().m_Device;
    EXPECT_EQ(later.m_Program, device.m_Program);
    EXPECT_EQ(later.m_FontTexture, device.m_FontTexture);
    EXPECT_EQ(later.m_VertexArray, device.m_VertexArray);
}

TEST(OptionsGui, ItsGlslEsShadersCompileAndLinkOnTheWglContext)
{
    OptionsGui::Device const& device = OptionsGui::state().m_Device;
    ASSERT_NE(device.m_Program, 0u) << "needs the first frame";
    for (GLuint shader : {device.m_VertexShader, device.m_FragmentShader})
    {
        GLint compiled = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        EXPECT_EQ(compiled, GL_TRUE) << log;
    }
    GLint linked = 0;
    glGetProgramiv(device.m_Program, GL_LINK_STATUS, &linked);
    char log[1024] = {};
    glGetProgramInfoLog(device.m_Program, sizeof log, nullptr, log);
    EXPECT_EQ(linked, GL_TRUE) << log;
    for (GLint location : {device.m_UniformTexture, device.m_UniformProjection, device.m_AttributePosition,
                           device.m_AttributeTexCoord, device.m_AttributeColor})
        EXPECT_GE(location, 0);
}

// Where the panel's widgets sit in a 400 x 300 window (the Demo window has no title bar).
constexpr int kWidth = 400, kHeight = 300;
constexpr POINT kButton{48, 19};
constexpr POINT kHard{260, 52};
constexpr POINT kCompressionLess{16, 84};
constexpr POINT kCompressionMore{kWidth - 26, 84};
constexpr POINT kColourSwatch{100, 137};
// Nuklear's default window background, which the Demo window fills its rectangle with.
constexpr Rgb kWindowBackground{45, 45, 45};

TEST(OptionsGui, DrawsTheDemoWindowOverTheWholeClientRectangleTheSameOnEveryFrame)
{
    PanelWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.ready());
    window.moveTo(kWidth + 50, kHeight + 50);
    ASSERT_EQ(window.draw(), GLenum(GL_NO_ERROR));
    std::vector<Rgb> const first = window.pixels();

    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ((Rgb{int(clear[0] * 255 + 0.5f), int(clear[1] * 255 + 0.5f), int(clear[2] * 255 + 0.5f)}), kClearColour);
    EXPECT_FLOAT_EQ(clear[3], 1.0f);

    auto at = [&](std::vector<Rgb> const& picture, int x, int y) { return picture[size_t(y) * kWidth + x]; };
    // The window reaches every corner of the client rectangle, so no cleared pixel is left showing;
    // the colour combo shows the frame's background colour.
    for (POINT corner : {POINT{0, 0}, POINT{kWidth - 1, 0}, POINT{0, kHeight - 1}, POINT{kWidth - 1, kHeight - 1}})
        EXPECT_EQ(at(first, corner.x, corner.y), kWindowBackground) << corner.x << "," << corner.y;
    EXPECT_EQ(at(first, kColourSwatch.x, kColourSwatch.y), kClearColour);
    // Widgets in the top rows (the button's label among them), nothing but background below them.
    int widgetPixels = 0, lowerPixels = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            (y < 160 ? widgetPixels : lowerPixels) += !(at(first, x, y) == kWindowBackground);
    EXPECT_GT(widgetPixels, 2000);
    EXPECT_EQ(lowerPixels, 0);
    int labelPixels = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 76; ++x)
            labelPixels += at(first, x, y).r > 150;
    EXPECT_GT(labelPixels, 20) << "the button's label";

    ASSERT_EQ(window.draw(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(window.pixels() == first) << "a second frame drew another picture";
}

// Mouse input through the cursor position and the asynchronous button state, as a user gives it.
class OptionsGuiInput : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Window.ready());
        m_Window.draw();
    }
    void TearDown() override
    {
        LeftButton(false);
        m_Window.draw();
    }
    // Press and release over point, a frame after each.
    void click(POINT point)
    {
        m_Window.moveTo(point.x, point.y);
        m_Window.draw();
        LeftButton(true);
        EXPECT_EQ(m_Window.draw(), GLenum(GL_NO_ERROR));
        LeftButton(false);
        EXPECT_EQ(m_Window.draw(), GLenum(GL_NO_ERROR));
    }

    PanelWindow m_Window{kWidth, kHeight};
};

TEST_F(OptionsGuiInput, EachClickOnTheButtonWritesOneLine)
{
    std::string const once = CapturedStdout([&] { click(kButton); });
    EXPECT_EQ(once, "button pressed\n");

    // Held over several frames it is still one press; released, the next press is another.
    std::string const held = CapturedStdout(
        [&]
        {
            m_Window.moveTo(kButton.x, kButton.y);
            LeftButton(true);
            for (int i = 0; i < 4; ++i)
                m_Window.draw();
            LeftButton(false);
            m_Window.draw();
            click(kButton);
        });
    EXPECT_EQ(held, "button pressed\nbutton pressed\n");

    // A press away from the button writes nothing.
    EXPECT_EQ(CapturedStdout([&] { click({kButton.x + 200, kButton.y}); }), "");
}

TEST_F(OptionsGuiInput, HardOnceChosenStaysChosen)
{
    ASSERT_EQ(OptionsGui::state().m_Option, 0) << "easy at start";
    click(kHard);
    EXPECT_EQ(OptionsGui::state().m_Option, 1);
    m_Window.moveTo(kWidth + 50, kHeight + 50);
    for (int i = 0; i < 3; ++i)
        m_Window.draw();
    EXPECT_EQ(OptionsGui::state().m_Option, 1);
}

TEST_F(OptionsGuiInput, CompressionStartsAt20AndStepsBy10Within0To100)
{
    ASSERT_EQ(OptionsGui::state().m_Compression, 20);
    for (int i = 1; i <= 10; ++i)
    {
        click(kCompressionMore);
        EXPECT_EQ(OptionsGui::state().m_Compression, std::min(20 + 10 * i, 100)) << "after " << i << " steps up";
    }
    for (int i = 1; i <= 12; ++i)
    {
        click(kCompressionLess);
        EXPECT_EQ(OptionsGui::state().m_Compression, std::max(100 - 10 * i, 0)) << "after " << i << " steps down";
    }
}

struct WindowSize
{
    int m_Width, m_Height;
};

class OptionsGuiWindowSize : public testing::TestWithParam<WindowSize>
{
};

TEST_P(OptionsGuiWindowSize, DrawsWithoutAGLErrorOrADamagedHeap)
{
    WindowSize const size = GetParam();
    PanelWindow window(size.m_Width, size.m_Height);
    ASSERT_TRUE(window.ready());
    RECT client{};
    GetClientRect(window.hwnd(), &client);
    ASSERT_EQ(client.right, size.m_Width);
    ASSERT_EQ(client.bottom, size.m_Height);
    for (int frame = 0; frame < 2; ++frame)
    {
        EXPECT_EQ(window.draw(), GLenum(GL_NO_ERROR)) << "frame " << frame;
        EXPECT_EQ(_heapchk(), _HEAPOK) << "frame " << frame;
    }
    // A window larger than the widgets shows the Demo window's background down to its far corner.
    if (size.m_Width >= kWidth && size.m_Height >= kHeight)
    {
        EXPECT_EQ(window.pixels().back(), kWindowBackground);
    }
    // The panel still works in a window of ordinary size afterwards.
    PanelWindow ordinary(kWidth, kHeight);
    EXPECT_EQ(ordinary.draw(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(ordinary.pixels()[0] == kWindowBackground);
}

INSTANTIATE_TEST_SUITE_P(, OptionsGuiWindowSize,
                         testing::Values(WindowSize{0, 0}, WindowSize{0, 120}, WindowSize{160, 0}, WindowSize{1, 1},
                                         WindowSize{7, 5}, WindowSize{2560, 1600}),
                         [](testing::TestParamInfo<WindowSize> const& info)
                         { return std::to_string(info.param.m_Width) + "x" + std::to_string(info.param.m_Height); });

} // namespace
