#include "engine/RenderTarget.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

RenderTarget RenderTarget::invalid;
RenderTarget RenderTarget::screen;

RenderTarget::~RenderTarget()
{
    if (m_Framebuffer != 0)
    {
        GLuint name = m_Framebuffer;
        glDeleteFramebuffers(1, &name);
    }
}

void RenderTarget::release()
{
    Texture::release();
    if (m_Framebuffer != 0)
    {
        GLuint name = m_Framebuffer;
        glDeleteFramebuffers(1, &name);
        m_Framebuffer = 0;
    }
}

bool RenderTarget::init(uint32_t width, uint32_t height, uint32_t bpc)
{
    if (m_Framebuffer != 0 || m_GLName != 0)
        release();
    if (Texture::init(width, height, bpc, true))
    {
        GLuint name = 0;
        glGenFramebuffers(1, &name);
        m_Framebuffer = name;
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_GLName, 0);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    return isUsable();
}

void RenderTarget::set(Vector4 const* viewport)
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    if (viewport && viewport->z > 0.0f && viewport->w > 0.0f)
        glViewport(GLint(viewport->x), GLint(viewport->y), GLsizei(viewport->z), GLsizei(viewport->w));
    else
        glViewport(0, 0, GLsizei(m_Width), GLsizei(m_Height));
}

void RenderTarget::blit(RenderTarget& destination, bool flipY, bool linear)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination.m_Framebuffer);
    GLint const width = GLint(destination.m_Width);
    GLint const height = GLint(destination.m_Height);
    glBlitFramebuffer(0, 0, GLint(m_Width), GLint(m_Height), 0, flipY ? height : 0, width, flipY ? 0 : height,
                      GL_COLOR_BUFFER_BIT, linear ? GL_LINEAR : GL_NEAREST);
}

namespace
{

// A float read back onto 16 bits exactly as the driver's own unsigned-short read-back rounds it
// (clamped to 0..1, NaN to 0, nearest; checked at and around every step's edge), without the
// driver's slow generic conversion.
void NarrowFloats(float const* from, uint16_t* to, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        float const v = from[i];
        float const clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        // Adding and taking away 1.5 x 2^23 rounds to the nearest integer, ties to even, as the
        // current rounding mode does, in a form the compiler turns into vector code.
        to[i] = uint16_t((clamped * 65535.0f + 12582912.0f) - 12582912.0f);
    }
}

} // namespace

void* RenderTarget::grabBegin()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glViewport(0, 0, GLsizei(m_Width), GLsizei(m_Height));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, PackBufferName);
    bool const narrow = getGLType(m_Bpc) == GL_UNSIGNED_SHORT;
    // Four channels of the transfer type's size: width x height x bpc / 2 for 8 and 32 bits; 16-bit
    // targets are read as floats and narrowed here.
    uint32_t const channelBytes = getGLType(m_Bpc) == GL_FLOAT || narrow ? 4 : 1;
    size_t const values = size_t(m_Width) * m_Height * 4;
    glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(values * channelBytes), nullptr, GL_STREAM_READ);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, GLsizei(m_Width), GLsizei(m_Height), GL_RGBA, narrow ? GL_FLOAT : getGLType(m_Bpc), nullptr);
    void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    if (!narrow || !mapped)
        return mapped;
    m_Narrowed.resize(values);
    NarrowFloats(static_cast<float const*>(mapped), m_Narrowed.data(), values);
    // The pack buffer stays bound until grabEnd, as for a mapped read-back.
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    return m_Narrowed.data();
}

void RenderTarget::grabEnd(void* pixels)
{
    // A narrowed read-back gave its mapping back already.
    if (!pixels || pixels != static_cast<void*>(m_Narrowed.data()))
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}
