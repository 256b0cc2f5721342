/*
 * Each RenderPlain call makes its own surfaceless EGL compatibility context, builds a program from
 * the given fragment stage and a fixed vertex stage, uploads the sampler images to consecutive
 * texture units, sets the float uniforms, draws one full-screen quad into a framebuffer-attached
 * texture and reads it back. The context must be current before the first GL call, and the program
 * must be in use before any uniform is set. GL objects made in a call are deleted before it
 * returns, and PlainContext's destructor then restores whatever context was current.
 * GL_GLEXT_PROTOTYPES comes before the GL headers so glext.h declares the entry points called
 * directly here.
 */
#define GL_GLEXT_PROTOTYPES
#include "PlainRender.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

namespace e2e
{

namespace
{

// Passes the quad's position to clip space unchanged, along with all four texture coordinate sets
// and the vertex colour, for fragment stages that read gl_TexCoord or gl_Color.
char const kVertex[] =
    "void main() { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; gl_TexCoord[1] = gl_MultiTexCoord1; "
    "gl_TexCoord[2] = gl_MultiTexCoord2; gl_TexCoord[3] = gl_MultiTexCoord3; gl_FrontColor = gl_Color; }";

// A GLSL ES 1.00 fragment stage links only with an ES vertex stage, which takes the corners as
// attribute 0 (what glVertex sets).
char const kEsVertex[] = "#version 100\nattribute vec4 corner;\nvoid main() { gl_Position = corner; }";

// A surfaceless compatibility context, current for the object's lifetime; whatever was current
// before comes back afterwards.
class PlainContext
{
public:
    // Saves the current display, surfaces and context first so the destructor can restore them;
    // any failed step returns early with m_Current false, which RenderPlain reports as no GL
    // context.
    PlainContext()
        : m_PreviousDisplay(eglGetCurrentDisplay()), m_PreviousDraw(eglGetCurrentSurface(EGL_DRAW)),
          m_PreviousRead(eglGetCurrentSurface(EGL_READ)), m_PreviousContext(eglGetCurrentContext())
    {
        auto const platformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!platformDisplay)
            return;
        m_Display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_Display == EGL_NO_DISPLAY || !eglInitialize(m_Display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
            return;
        EGLint const attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                     EGL_NONE};
        // The surfaceless platform has no surface to match a config against, so the context is
        // made without one and made current with EGL_NO_SURFACE for both draw and read.
        m_Context = eglCreateContext(m_Display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        m_Current = m_Context != EGL_NO_CONTEXT &&
                    eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context) == EGL_TRUE;
    }
    ~PlainContext()
    {
        // Our context is released before it is destroyed; a context that was never made is left
        // alone.
        if (m_Context != EGL_NO_CONTEXT)
        {
            eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_Display, m_Context);
        }
        // If nothing was current before, nothing is made current again, and the thread is left
        // with no context.
        if (m_PreviousContext != EGL_NO_CONTEXT)
            eglMakeCurrent(m_PreviousDisplay, m_PreviousDraw, m_PreviousRead, m_PreviousContext);
    }
    // Copying is deleted because two copies would each destroy the same context and restore the
    // same previous state.
    PlainContext(PlainContext const&) = delete;
    PlainContext& operator=(PlainContext const&) = delete;

    bool current() const
    {
        return m_Current;
    }

private:
    EGLDisplay m_PreviousDisplay;
    EGLSurface m_PreviousDraw;
    EGLSurface m_PreviousRead;
    EGLContext m_PreviousContext;
    EGLDisplay m_Display = EGL_NO_DISPLAY;
    EGLContext m_Context = EGL_NO_CONTEXT;
    bool m_Current = false;
};

// Only 32 bits moves floats; every other depth, 16 included, moves unsigned bytes.
GLenum TransferType(int bits)
{
    return bits == 32 ? GL_FLOAT : GL_UNSIGNED_BYTE;
}

// 32 bits stores RGBA32F and any other depth RGBA8, in step with TransferType.
GLint StorageFormat(int bits)
{
    return bits == 32 ? GL_RGBA32F : GL_RGBA8;
}

// The texture holding an image, filtered and wrapped as the module's textures are.
GLuint Upload(PlainImage const& image)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // At 8 bits, the float values 0..255 are narrowed to bytes, each truncated (128.0f becomes
    // 128), to suit the unsigned-byte transfer type. Each row of width × 4 bytes is a multiple of
    // the default unpack alignment of 4.
    std::vector<uint8_t> bytes;
    void const* data = image.m_Rgba.data();
    if (image.m_Bits == 8)
    {
        bytes.assign(image.m_Rgba.begin(), image.m_Rgba.end());
        data = bytes.data();
    }
    glTexImage2D(GL_TEXTURE_2D, 0, StorageFormat(image.m_Bits), image.m_Width, image.m_Height, 0, GL_RGBA,
                 TransferType(image.m_Bits), data);
    return name;
}

bool Compiled(GLuint shader, std::string& error)
{
    // The info log is appended even on success, so warnings reach error too; at most 4095
    // characters of it are read.
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    char log[4096] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error += log;
    return ok == GL_TRUE;
}

GLuint Program(std::string const& fragment, std::string& error)
{
    GLuint const vertex = glCreateShader(GL_VERTEX_SHADER);
    GLuint const pixel = glCreateShader(GL_FRAGMENT_SHADER);
    // rfind at position 0 matches only at the very start, so only a fragment stage whose text
    // begins with #version 100 gets the ES vertex stage.
    bool const es = fragment.rfind("#version 100", 0) == 0;
    char const* vertexText = es ? kEsVertex : kVertex;
    char const* fragmentText = fragment.c_str();
    glShaderSource(vertex, 1, &vertexText, nullptr);
    glShaderSource(pixel, 1, &fragmentText, nullptr);
    glCompileShader(vertex);
    glCompileShader(pixel);
    GLuint const program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    // The binding takes effect at link, so it comes first; with the compatibility vertex stage,
    // which declares no corner, it has no effect.
    glBindAttribLocation(program, 0, "corner");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // Both compile logs are gathered after linking, vertex first, so error holds them in that
    // order.
    bool const vertexOk = Compiled(vertex, error);
    bool const fragmentOk = Compiled(pixel, error);
    bool const ok = vertexOk && fragmentOk && linked == GL_TRUE;
    // Deleting attached shaders only flags them; they are freed along with the program.
    glDeleteShader(vertex);
    glDeleteShader(pixel);
    if (ok)
        return program;
    // Only a failed build appends the program's link log; returning 0 tells the caller nothing was
    // made, as 0 is never a program name.
    char log[4096] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    error += log;
    glDeleteProgram(program);
    return 0;
}

void SetUniform(GLint location, std::vector<float> const& v)
{
    // The number of values picks float, vec2, vec3 or vec4, and any other count sets nothing; a
    // location of -1 from an unused uniform makes the call a no-op.
    switch (v.size())
    {
    case 1: glUniform1f(location, v[0]); break;
    case 2: glUniform2f(location, v[0], v[1]); break;
    case 3: glUniform3f(location, v[0], v[1], v[2]); break;
    case 4: glUniform4f(location, v[0], v[1], v[2], v[3]); break;
    default: break;
    }
}

} // namespace

PlainImage RenderPlain(std::string const& fragment, int width, int height, int bits, PlainInputs const& inputs,
                       std::string& error)
{
    PlainImage result;
    PlainContext context;
    if (!context.current())
    {
        error = "no GL context";
        return result;
    }
    GLuint const program = Program(fragment, error);
    if (program == 0)
        return result;
    // Must come before the glUniform calls below, which act on the program in use.
    glUseProgram(program);

    std::vector<GLuint> textures;
    // Samplers take units in the map's name order, skipping any the program does not use: with
    // used samplers a and b, a gets unit 0, b unit 1 and the target unit 2.
    for (auto const& [name, image] : inputs.m_Samplers)
    {
        GLint const location = glGetUniformLocation(program, name.c_str());
        if (location == -1)
            continue;
        glActiveTexture(GLenum(GL_TEXTURE0 + textures.size()));
        textures.push_back(Upload(image));
        glUniform1i(location, GLint(textures.size() - 1));
    }
    for (auto const& [name, values] : inputs.m_Uniforms)
        SetUniform(glGetUniformLocation(program, name.c_str()), values);

    // The target's texture goes on a unit of its own, not over the last sampler's.
    glActiveTexture(GLenum(GL_TEXTURE0 + textures.size()));
    GLuint target = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    // Storage without data, in the same format the inputs use at this depth.
    glTexImage2D(GL_TEXTURE_2D, 0, StorageFormat(bits), width, height, 0, GL_RGBA, TransferType(bits), nullptr);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, width, height);
    // Cleared to transparent black, so any pixel the quad leaves uncovered reads as zeros.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    // Corners are in clip space with texture coordinate (0, 0) at the bottom left; glReadPixels
    // also starts at the bottom row, so row 0 of the result is t = 0.
    glBegin(GL_QUADS);
    glTexCoord2i(0, 0);
    glVertex3i(-1, -1, 0);
    glTexCoord2i(1, 0);
    glVertex3i(1, -1, 0);
    glTexCoord2i(1, 1);
    glVertex3i(1, 1, 0);
    glTexCoord2i(0, 1);
    glVertex3i(-1, 1, 0);
    glEnd();

    result.m_Width = width;
    result.m_Height = height;
    result.m_Bits = bits;
    // Multiplied in size_t so that width × height × 4 cannot overflow int.
    result.m_Rgba.resize(size_t(width) * size_t(height) * 4);
    // Rows come back without padding, as m_Rgba's width × 4 values per row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (bits == 32)
    {
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, result.m_Rgba.data());
    }
    else
    {
        // At any depth but 32, bytes are read and widened to floats 0..255, the form PlainImage
        // holds them in.
        std::vector<uint8_t> bytes(result.m_Rgba.size());
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        result.m_Rgba.assign(bytes.begin(), bytes.end());
    }

    // Unbinds before deleting so the default framebuffer is bound again; the context itself goes
    // when PlainContext is destroyed at return.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    glDeleteProgram(program);
    return result;
}

} // namespace e2e
