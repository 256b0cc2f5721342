#pragma once
// The Windows options panel: a small Nuklear window drawn by a GL draw device of its own into the
// framebuffer of whatever context is current. Its widgets act on nothing outside the panel: a button
// that writes a line to standard output, a choice of "easy" or "hard", a "Compression:" value and a
// background colour.
//
// Caller's part: a GL context whose entry points GLEW has loaded is current on the calling thread
// and draws to the window handed in. The panel presents nothing (no buffer swap) and runs no message
// loop. One thread at a time: the state below has no lock.

#include "engine/OpenGL.h"
#include "platform/windows/Nuklear.h"

class OptionsGui
{
public:
    struct Device
    {
        nk_buffer m_Commands;
        nk_draw_null_texture m_NullTexture;
        GLuint m_VertexBuffer = 0;
        GLuint m_ElementBuffer = 0;
        GLuint m_VertexArray = 0;
        GLuint m_Program = 0;
        GLuint m_VertexShader = 0;
        GLuint m_FragmentShader = 0;
        GLint m_UniformTexture = -1;
        GLint m_UniformProjection = -1;
        GLint m_AttributePosition = -1;
        GLint m_AttributeTexCoord = -1;
        GLint m_AttributeColor = -1;
        GLuint m_FontTexture = 0;
    };

    // The panel's one state block for the process: set up by the first frame, never freed.
    struct State
    {
        nk_context m_Context;
        Device m_Device;
        nk_font_atlas m_Atlas;
        int m_WindowWidth = 0;
        int m_WindowHeight = 0;
        int m_DisplayWidth = 0;
        int m_DisplayHeight = 0;
        struct nk_vec2 m_FramebufferScale = {1, 1};
        struct nk_vec2 m_Scroll = {0, 0};
        // 0 "easy", 1 "hard"; kept across frames, as is the compression.
        int m_Option = 0;
        int m_Compression = 20;
        bool m_FirstFrame = true;
        // The GL context the device and the font texture lived in is gone: the next frame makes
        // them again on the context current then.
        bool m_DeviceLost = false;
    };

    // Draws one frame of the panel into window (an HWND), sized to its client rectangle.
    static void drawFrame(void* window);

    // The plug-in's GL context was replaced (a repeated global set-up): the panel's GL objects died
    // with the old one. Makes no GL call; the widgets' state (option, compression) is kept.
    static void contextLost();

    // The state as the last frame left it (for inspection; the panel owns it).
    static State const& state();

private:
    static void init();
    static void createDevice();
    static void fontStashBegin();
    static void fontStashEnd();
    static void uploadAtlas(void const* image, int width, int height);
    static void setDisplaySize(void* window);
    static void renderDrawList();
};
