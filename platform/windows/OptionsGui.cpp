// The Windows options panel (platform/windows/OptionsGui.h): the Nuklear window, its input from the
// mouse, and the draw device that turns Nuklear's output into GL draws.

#include <windows.h>

#include "platform/windows/OptionsGui.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace
{

// Streamed through per frame; Nuklear stops adding geometry when either is full.
constexpr int kMaxVertexBytes = 512 * 1024;
constexpr int kMaxElementBytes = 128 * 1024;
// Starting size of the device's command buffer; it is built with the malloc allocator, so
// nk_convert can grow it past this.
constexpr nk_size kInitialBufferBytes = 4096;

// The draw device's vertex: position, texture coordinate, colour as four normalised bytes.
struct Vertex
{
    float m_Position[2];
    float m_TexCoord[2];
    nk_byte m_Color[4];
};
// Two floats, two floats and four bytes make 8 + 8 + 4 = 20 bytes with no padding; the stride and
// the offsetof values given to both GL and nk_convert rely on this layout.
static_assert(sizeof(Vertex) == 20, "the vertex layout the attributes describe");

// Positions arrive in window pixels and ProjMtx turns them into clip space; the texture coordinate
// and the colour pass through unchanged.
char const* const kVertexShader = "#version 300 es\n"
                                  "uniform mat4 ProjMtx;\n"
                                  "in vec2 Position;\n"
                                  "in vec2 TexCoord;\n"
                                  "in vec4 Color;\n"
                                  "out vec2 Frag_UV;\n"
                                  "out vec4 Frag_Color;\n"
                                  "void main() {\n"
                                  "   Frag_UV = TexCoord;\n"
                                  "   Frag_Color = Color;\n"
                                  "   gl_Position = ProjMtx * vec4(Position.xy, 0, 1);\n"
                                  "}\n";

// Each fragment is the vertex colour times the bound texture's sample: glyphs take their shape
// from the font atlas, and plain shapes sample the atlas's null-texture texel, so only their
// colour shows.
char const* const kFragmentShader = "#version 300 es\n"
                                    "precision mediump float;\n"
                                    "uniform sampler2D Texture;\n"
                                    "in vec2 Frag_UV;\n"
                                    "in vec4 Frag_Color;\n"
                                    "out vec4 Out_Color;\n"
                                    "void main(){\n"
                                    "   Out_Color = Frag_Color * texture(Texture, Frag_UV.st);\n"
                                    "}\n";

// The one state block that every OptionsGui method reads and writes; state() hands it out by
// reference.
OptionsGui::State s_State;

// Nuklear's allocation hooks ignore the handle and the old block, so each request is a plain
// malloc and each release a plain free.
void* Allocate(nk_handle, void*, nk_size size)
{
    return std::malloc(size);
}

void Free(nk_handle, void* memory)
{
    std::free(memory);
}

// Built afresh for each Nuklear object that takes an allocator: the context, the command buffer
// and the font atlas.
nk_allocator CrtAllocator()
{
    nk_allocator allocator;
    allocator.userdata = nk_handle_ptr(nullptr);
    allocator.alloc = Allocate;
    allocator.free = Free;
    return allocator;
}

// Returns the new shader's name straight after the compile call; attaching and linking happen in
// createDevice.
GLuint CompiledShader(GLenum type, char const* source)
{
    GLuint const shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The cursor in the window's client coordinates and the three mouse buttons as the system sees
// them now; the panel has no keyboard or text input.
void ReadInput(nk_context& ctx, HWND window)
{
    // GetCursorPos gives screen coordinates, and ScreenToClient shifts them so that 0,0 is the
    // client area's top-left corner, the origin the panel is laid out from.
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    // The high bit of GetAsyncKeyState's result is set while the key is down at the moment of the
    // call.
    auto down = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };

    // Nuklear takes input only between begin and end, and the input has to be in before nk_begin
    // builds this frame's window.
    nk_input_begin(&ctx);
    nk_input_motion(&ctx, cursor.x, cursor.y);
    nk_input_button(&ctx, NK_BUTTON_LEFT, cursor.x, cursor.y, down(VK_LBUTTON));
    nk_input_button(&ctx, NK_BUTTON_MIDDLE, cursor.x, cursor.y, down(VK_MBUTTON));
    nk_input_button(&ctx, NK_BUTTON_RIGHT, cursor.x, cursor.y, down(VK_RBUTTON));
    // setDisplaySize zeroes m_Scroll before every ReadInput, so the scroll handed in here is 0,0.
    nk_input_scroll(&ctx, s_State.m_Scroll);
    nk_input_end(&ctx);
}

// The panel's widgets; background is this frame's clear colour, which the colour combo edits.
void BuildPanel(nk_context& ctx, nk_color& background)
{
    // The panel covers the whole client rectangle from its origin; flags 0 gives it no title bar,
    // no border and no moving.
    float const width = float(s_State.m_DisplayWidth), height = float(s_State.m_DisplayHeight);
    if (nk_begin(&ctx, "Demo", nk_rect(0, 0, width, height), 0))
    {
        nk_layout_row_static(&ctx, 30, 80, 1);
        if (nk_button_label(&ctx, "button"))
        {
            std::fputs("button pressed\n", stdout);
            std::fflush(stdout);
        }

        nk_layout_row_dynamic(&ctx, 30, 2);
        // nk_option_label returns whether its option is chosen after this frame's click. With
        // m_Option 0 and a click on "hard", the first call still returns true and sets 0, then the
        // second returns true and sets 1, so the later call wins.
        if (nk_option_label(&ctx, "easy", s_State.m_Option == 0))
            s_State.m_Option = 0;
        if (nk_option_label(&ctx, "hard", s_State.m_Option == 1))
            s_State.m_Option = 1;

        nk_layout_row_dynamic(&ctx, 25, 1);
        // Clamped to 0..100; the arrows step by 10, and dragging changes the value by 1 per pixel.
        nk_property_int(&ctx, "Compression:", 0, &s_State.m_Compression, 100, 10, 1);

        nk_layout_row_dynamic(&ctx, 20, 1);
        nk_label(&ctx, "background:", NK_TEXT_LEFT);
        nk_layout_row_dynamic(&ctx, 25, 1);
        // The combo button shows the current colour; when it is open, its drop-down is as wide as
        // the widget and up to 400 pixels high.
        if (nk_combo_begin_color(&ctx, background, nk_vec2(nk_widget_width(&ctx), 400)))
        {
            nk_layout_row_dynamic(&ctx, 120, 1);
            // The picker works on floats from 0 to 1; nk_color_cf and nk_rgba_cf convert between
            // those and the byte colour.
            background = nk_rgba_cf(nk_color_picker(&ctx, nk_color_cf(background), NK_RGBA));
            nk_layout_row_dynamic(&ctx, 25, 1);
            // Each channel is clamped to 0..255 and steps by 1, so the byte cast cannot wrap; an
            // edit here overrides the picker's value from earlier in the same frame.
            background.r = nk_byte(nk_propertyi(&ctx, "#R:", 0, background.r, 255, 1, 1));
            background.g = nk_byte(nk_propertyi(&ctx, "#G:", 0, background.g, 255, 1, 1));
            background.b = nk_byte(nk_propertyi(&ctx, "#B:", 0, background.b, 255, 1, 1));
            background.a = nk_byte(nk_propertyi(&ctx, "#A:", 0, background.a, 255, 1, 1));
            nk_combo_end(&ctx);
        }
    }
    // nk_end is needed whether or not nk_begin returned true, so it sits outside the if.
    nk_end(&ctx);
}

} // namespace

OptionsGui::State const& OptionsGui::state()
{
    return s_State;
}

// Runs only on the first frame and leaves the context without a font until fontStashEnd sets one;
// contextLost keeps this context, so the widgets' state survives a lost device.
void OptionsGui::init()
{
    nk_allocator allocator = CrtAllocator();
    nk_init(&s_State.m_Context, &allocator, nullptr);
}

// Needs the target GL context current. The vertex array records the attribute pointers and the
// element buffer binding, so renderDrawList only has to bind it again.
void OptionsGui::createDevice()
{
    Device& dev = s_State.m_Device;
    nk_allocator allocator = CrtAllocator();
    nk_buffer_init(&dev.m_Commands, &allocator, kInitialBufferBytes);

    dev.m_Program = glCreateProgram();
    dev.m_VertexShader = CompiledShader(GL_VERTEX_SHADER, kVertexShader);
    dev.m_FragmentShader = CompiledShader(GL_FRAGMENT_SHADER, kFragmentShader);
    glAttachShader(dev.m_Program, dev.m_VertexShader);
    glAttachShader(dev.m_Program, dev.m_FragmentShader);
    glLinkProgram(dev.m_Program);

    dev.m_UniformTexture = glGetUniformLocation(dev.m_Program, "Texture");
    dev.m_UniformProjection = glGetUniformLocation(dev.m_Program, "ProjMtx");
    dev.m_AttributePosition = glGetAttribLocation(dev.m_Program, "Position");
    dev.m_AttributeTexCoord = glGetAttribLocation(dev.m_Program, "TexCoord");
    dev.m_AttributeColor = glGetAttribLocation(dev.m_Program, "Color");

    glGenBuffers(1, &dev.m_VertexBuffer);
    glGenBuffers(1, &dev.m_ElementBuffer);
    glGenVertexArrays(1, &dev.m_VertexArray);
    glBindVertexArray(dev.m_VertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, dev.m_VertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dev.m_ElementBuffer);

    GLsizei const stride = sizeof(Vertex);
    glEnableVertexAttribArray(GLuint(dev.m_AttributePosition));
    glEnableVertexAttribArray(GLuint(dev.m_AttributeTexCoord));
    glEnableVertexAttribArray(GLuint(dev.m_AttributeColor));
    glVertexAttribPointer(GLuint(dev.m_AttributePosition), 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, m_Position)));
    glVertexAttribPointer(GLuint(dev.m_AttributeTexCoord), 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, m_TexCoord)));
    glVertexAttribPointer(GLuint(dev.m_AttributeColor), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, m_Color)));

    // Everything is unbound afterwards, so nothing the caller draws later lands in these objects.
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}

// Fonts could be added to the atlas between begin and end; none is.
void OptionsGui::fontStashBegin()
{
    nk_allocator allocator = CrtAllocator();
    nk_font_atlas_init(&s_State.m_Atlas, &allocator);
    nk_font_atlas_begin(&s_State.m_Atlas);
}

void OptionsGui::fontStashEnd()
{
    // No font was added: the atlas bakes Nuklear's default font at its default 13 pixels.
    int width = 0, height = 0;
    // The baked image belongs to the atlas; its width and height come back through the two
    // pointers.
    void const* image = nk_font_atlas_bake(&s_State.m_Atlas, &width, &height, NK_FONT_ATLAS_RGBA32);
    // The texture has to exist before nk_font_atlas_end, which stores its name in each font and
    // fills m_NullTexture.
    uploadAtlas(image, width, height);
    nk_font_atlas_end(&s_State.m_Atlas, nk_handle_id(int(s_State.m_Device.m_FontTexture)),
                      &s_State.m_Device.m_NullTexture);
    // default_font can be null, and the context then keeps no font.
    if (s_State.m_Atlas.default_font)
        nk_style_set_font(&s_State.m_Context, &s_State.m_Atlas.default_font->handle);
}

// Makes a new texture name on each call and leaves it bound; with linear minification the texture
// is complete without mipmaps.
void OptionsGui::uploadAtlas(void const* image, int width, int height)
{
    Device& dev = s_State.m_Device;
    glGenTextures(1, &dev.m_FontTexture);
    glBindTexture(GL_TEXTURE_2D, dev.m_FontTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
}

void OptionsGui::setDisplaySize(void* window)
{
    RECT client{};
    GetClientRect(static_cast<HWND>(window), &client);
    // Window and display sizes get the same client size, so the scale below is 1 both ways: a 640
    // by 360 client gives 640/640 and 360/360.
    s_State.m_WindowWidth = s_State.m_DisplayWidth = int(client.right - client.left);
    s_State.m_WindowHeight = s_State.m_DisplayHeight = int(client.bottom - client.top);
    s_State.m_Scroll = nk_vec2(0, 0);
    // A window without area has no scale to speak of: 1 keeps the scissor arithmetic finite.
    s_State.m_FramebufferScale.x =
        s_State.m_WindowWidth > 0 ? float(s_State.m_DisplayWidth) / float(s_State.m_WindowWidth) : 1.0f;
    s_State.m_FramebufferScale.y =
        s_State.m_WindowHeight > 0 ? float(s_State.m_DisplayHeight) / float(s_State.m_WindowHeight) : 1.0f;
}

void OptionsGui::contextLost()
{
    // There is nothing to free before the first frame, and a second call before the next frame
    // would free the same buffer twice.
    if (s_State.m_FirstFrame || s_State.m_DeviceLost)
        return;
    // The names went with the context; only the CPU side is freed here. The font is baked again,
    // since the atlas keeps no pixels once it has ended and its fonts name the old texture.
    nk_buffer_free(&s_State.m_Device.m_Commands);
    nk_font_atlas_clear(&s_State.m_Atlas);
    nk_style_set_font(&s_State.m_Context, nullptr);
    // Resets every GL name to 0 and every location to -1, and zeroes the command buffer that was
    // just freed.
    s_State.m_Device = Device{};
    s_State.m_DeviceLost = true;
}

void OptionsGui::drawFrame(void* window)
{
    // After a loss, init() is skipped: the Nuklear context outlives the GL objects, and only the
    // device and the font are rebuilt on the context that is current now.
    if (s_State.m_FirstFrame || s_State.m_DeviceLost)
    {
        if (s_State.m_FirstFrame)
            init();
        createDevice();
        fontStashBegin();
        fontStashEnd();
        s_State.m_FirstFrame = false;
        s_State.m_DeviceLost = false;
    }

    // Read every frame, so a resized window is followed at once.
    setDisplaySize(window);
    nk_context& ctx = s_State.m_Context;
    ReadInput(ctx, static_cast<HWND>(window));

    // The colour starts afresh every frame: one chosen in the combo lasts for the frame it was chosen in.
    nk_color background = nk_rgba(28, 48, 62, 255);
    BuildPanel(ctx, background);

    glViewport(0, 0, s_State.m_DisplayWidth, s_State.m_DisplayHeight);
    // Scales a byte to the range 0..1: 255 gives about 1.0, and the starting 28 about 0.11.
    float const toUnit = 0.003921569f;
    glClearColor(background.r * toUnit, background.g * toUnit, background.b * toUnit, background.a * toUnit);
    glClear(GL_COLOR_BUFFER_BIT);
    // Drawn over the clear just made, into the same framebuffer.
    renderDrawList();
}

void OptionsGui::renderDrawList()
{
    Device& dev = s_State.m_Device;
    // With a 640-wide, 360-high window, x 0 maps to -1 and x 640 to 1, while y 0 maps to 1 and y
    // 360 to -1. The matrix is read column by column, so its last row is the translation.
    float const width = float(s_State.m_WindowWidth), height = float(s_State.m_WindowHeight);
    struct nk_vec2 const scale = s_State.m_FramebufferScale;
    // Pixels to clip space, y downwards; a window without area maps nothing anywhere.
    GLfloat projection[4][4] = {
        {width > 0 ? 2.0f / width : 0.0f, 0, 0, 0},
        {0, height > 0 ? -2.0f / height : 0.0f, 0, 0},
        {0, 0, -1.0f, 0},
        {-1.0f, 1.0f, 0, 1.0f},
    };

    // Straight alpha blending is used over the clear colour. Culling and depth testing are off so
    // every triangle shows, and the scissor test clips each command.
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);

    glUseProgram(dev.m_Program);
    glUniform1i(dev.m_UniformTexture, 0);
    glUniformMatrix4fv(dev.m_UniformProjection, 1, GL_FALSE, &projection[0][0]);
    glViewport(0, 0, s_State.m_DisplayWidth, s_State.m_DisplayHeight);

    glBindVertexArray(dev.m_VertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, dev.m_VertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, dev.m_ElementBuffer);
    // Both buffers get fresh storage of the full fixed size each frame before they are mapped.
    glBufferData(GL_ARRAY_BUFFER, kMaxVertexBytes, nullptr, GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, kMaxElementBytes, nullptr, GL_STREAM_DRAW);
    // If either map fails, nothing is converted or drawn this frame, but both buffers are still
    // unmapped and the context is still cleared.
    void* vertices = glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
    void* elements = glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_WRITE_ONLY);

    // Describes Vertex to nk_convert; the offsets match the ones given to glVertexAttribPointer.
    static nk_draw_vertex_layout_element const layout[] = {
        {NK_VERTEX_POSITION, NK_FORMAT_FLOAT, offsetof(Vertex, m_Position)},
        {NK_VERTEX_TEXCOORD, NK_FORMAT_FLOAT, offsetof(Vertex, m_TexCoord)},
        {NK_VERTEX_COLOR, NK_FORMAT_R8G8B8A8, offsetof(Vertex, m_Color)},
        {NK_VERTEX_LAYOUT_END}};
    nk_convert_config config{};
    config.vertex_layout = layout;
    config.vertex_size = sizeof(Vertex);
    config.vertex_alignment = alignof(Vertex);
    config.null = dev.m_NullTexture;
    config.circle_segment_count = 22;
    config.curve_segment_count = 22;
    config.arc_segment_count = 22;
    config.global_alpha = 1.0f;
    config.shape_AA = NK_ANTI_ALIASING_ON;
    config.line_AA = NK_ANTI_ALIASING_ON;

    nk_context& ctx = s_State.m_Context;
    if (vertices && elements)
    {
        nk_buffer vertexBuffer, elementBuffer;
        nk_buffer_init_fixed(&vertexBuffer, vertices, kMaxVertexBytes);
        nk_buffer_init_fixed(&elementBuffer, elements, kMaxElementBytes);
        // Fills dev.m_Commands with draw commands, each naming a texture, a clip rectangle and a
        // count of indices in the element buffer.
        nk_convert(&ctx, &dev.m_Commands, &vertexBuffer, &elementBuffer, &config);
    }
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);

    if (vertices && elements)
    {
        // A byte offset into the element buffer: the commands use its indices in order, each one
        // after the one before.
        char const* offset = nullptr;
        nk_draw_command const* cmd;
        nk_draw_foreach(cmd, &ctx, &dev.m_Commands)
        {
            // An empty command draws nothing and uses no indices, so the offset stays where it is.
            if (!cmd->elem_count)
                continue;
            glBindTexture(GL_TEXTURE_2D, GLuint(cmd->texture.id));
            // Nuklear's clip rectangles can be empty or inverted in a window smaller than its
            // widgets; a negative scissor size is a GL error, an empty one draws nothing.
            GLsizei const clipWidth = GLsizei(cmd->clip_rect.w * scale.x);
            GLsizei const clipHeight = GLsizei(cmd->clip_rect.h * scale.y);
            // GL counts scissor rows from the bottom and Nuklear from the top: with height 360 and
            // a clip at y 10 that is 50 high, the scissor starts at row 360 - 60 = 300.
            glScissor(GLint(cmd->clip_rect.x * scale.x),
                      GLint(GLint(height - (cmd->clip_rect.y + cmd->clip_rect.h)) * scale.y),
                      clipWidth > 0 ? clipWidth : 0, clipHeight > 0 ? clipHeight : 0);
            // GL_UNSIGNED_SHORT matches nk_draw_index only in its 16-bit form, which is Nuklear's
            // default.
            glDrawElements(GL_TRIANGLES, GLsizei(cmd->elem_count), GL_UNSIGNED_SHORT, offset);
            offset += cmd->elem_count * sizeof(nk_draw_index);
        }
    }
    // Cleared only after the draw loop, which walks the context's commands; the next frame then
    // starts from empty input and commands.
    nk_clear(&ctx);

    // On return no program, buffer or vertex array is bound, and blending and scissoring are off;
    // the last command's texture stays bound.
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
}
