#include "engine/RenderTarget.h"
#include "engine/OpenGL.h"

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
        // Storage the driver refused (out of memory, or a size it cannot hold) leaves the texture
        // without an image: such a target is given up rather than drawn into and read back.
        // An empty target has no image to be refused and stays as it is.
        bool const refused = m_GLName == 0 || (width > 0 && height > 0 &&
                                               glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE);
        if (!refused)
        {
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (refused)
            release();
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

void RenderTarget::clear()
{
    if (!isUsable())
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void* RenderTarget::grabBegin()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glViewport(0, 0, GLsizei(m_Width), GLsizei(m_Height));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, PackBufferName);
    GLenum const type = getGLType(m_Bpc);
    // Four channels of the transfer type's size: width x height x bpc / 2 for 8, 16 and 32 bits.
    uint32_t const channelBytes = type == GL_FLOAT ? 4 : type == GL_UNSIGNED_SHORT ? 2 : 1;
    GLsizeiptr const bytes = GLsizeiptr(uint64_t(m_Width) * m_Height * 4 * channelBytes);
    // Storage of the right size is kept: new storage for every frame costs the driver an
    // allocation and fresh pages. (A store of 2 GB or more does not fit the size asked for here
    // and is made again each time.)
    ClearGLErrors();
    GLint size = 0;
    glGetBufferParameteriv(GL_PIXEL_PACK_BUFFER, GL_BUFFER_SIZE, &size);
    if (GLsizeiptr(size) != bytes)
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    // A store the driver could not allocate, or a read it refused, maps nothing rather than
    // pixels that were never read.
    if (glGetError() != GL_NO_ERROR)
        return nullptr;
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, GLsizei(m_Width), GLsizei(m_Height), GL_RGBA, type, nullptr);
    if (glGetError() != GL_NO_ERROR)
        return nullptr;
    return glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
}

void RenderTarget::grabEnd(void* pixels)
{
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

float const* RenderTarget::grabFloatRows(uint32_t x, uint32_t y, uint32_t width, uint32_t rows)
{
    if (!isUsable() || width == 0 || rows == 0 || x > m_Width || width > m_Width - x || y > m_Height ||
        rows > m_Height - y)
        return nullptr;
    m_Staging.resize(size_t(width) * rows * 4);
    bindForReading();
    glReadPixels(GLint(x), GLint(y), GLsizei(width), GLsizei(rows), GL_RGBA, GL_FLOAT, m_Staging.data());
    return m_Staging.data();
}

bool RenderTarget::grabRows16(uint8_t* out, bool narrow)
{
    if (!isUsable())
        return false;
    bindForReading();
    readBound16(out, narrow);
    return true;
}

void RenderTarget::bindForReading()
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}
