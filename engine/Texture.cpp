#include "engine/Texture.h"

#include "engine/Surface.h"
#include "engine/Utils.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <stb_image.h>

#include <cstring>
#include <memory>

Texture Texture::invalid;
uint32_t Texture::m_TextureCheckCounter = 32;

namespace
{

bool IsKnownDepth(uint32_t bpc)
{
    return bpc == 8 || bpc == 15 || bpc == 16 || bpc == 32;
}

// Bytes per channel of the transfer type.
uint32_t ChannelBytes(uint32_t bpc)
{
    switch (Texture::getGLType(bpc))
    {
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_FLOAT:
        return 4;
    default:
        return 1;
    }
}

GLint InternalFormat(uint32_t bpc)
{
    return bpc > 8 ? GL_RGBA32F : GL_RGBA8;
}

// Host values 0..32768 onto 0..65534: 16384 and 16385 both land on 32768.
uint16_t Widen16(uint16_t v)
{
    return v <= 16384 ? uint16_t(2u * v) : uint16_t(2u * (v - 1u));
}

struct StbFree
{
    void operator()(void* pixels) const { stbi_image_free(pixels); }
};

} // namespace

Texture::~Texture()
{
    if (m_GLName != 0)
    {
        GLuint name = m_GLName;
        glDeleteTextures(1, &name);
    }
    Surface::ReleaseBorrowed(m_Pixels.data(), m_Pixels.size());
}

uint32_t Texture::getGLType(uint32_t bpc)
{
    if (bpc == 15 || bpc == 16)
        return GL_UNSIGNED_SHORT;
    if (bpc == 32)
        return GL_FLOAT;
    return GL_UNSIGNED_BYTE;
}

bool Texture::init(uint32_t width, uint32_t height, uint32_t bpc, bool hostOrder)
{
    if (m_GLName != 0)
        release();
    GLuint name = 0;
    glGenTextures(1, &name);
    m_GLName = name;
    // Both factors are script-controlled; their product can exceed a signed 64-bit value.
    grabPixels(nullptr, width, height, bpc, int64_t(uint64_t(width) * bpc / 8), hostOrder, false);
    m_Width = width;
    m_Height = height;
    m_Bpc = IsKnownDepth(bpc) ? bpc : 8;
    m_RowBytes = 0;
    if (m_GLName > m_TextureCheckCounter)
    {
        Utils::ConLog("Possible GPU memory leak detected: texture names keep increasing. Current counter: %d\n",
                      int(m_TextureCheckCounter));
        m_TextureCheckCounter += 32;
    }
    return true;
}

void Texture::release()
{
    if (m_GLName == 0)
        return;
    GLuint name = m_GLName;
    glDeleteTextures(1, &name);
    m_GLName = 0;
}

void Texture::grabPixels(void const* pixels, uint32_t width, uint32_t height, uint32_t bpc, int64_t rowBytes,
                         bool hostOrder, bool convert16)
{
    if (!IsKnownDepth(bpc))
    {
        // Pixels of an unknown layout are not read at all; storage alone is made 8 bits deep.
        if (pixels)
            return;
        bpc = 8;
    }
    int64_t const packedRow = int64_t(width) * 4 * ChannelBytes(bpc);
    if (pixels)
    {
        // A stride of 0 means packed rows. A positive stride shorter than a row describes rows
        // that overlap the next one; reading them would run past the caller's buffer.
        if (rowBytes <= 0)
            rowBytes = packedRow;
        else if (rowBytes < packedRow)
            return;
    }

    glBindTexture(GL_TEXTURE_2D, m_GLName);
    uint32_t const pixelBytes = 4 * ChannelBytes(bpc);
    int64_t const rowLength = rowBytes > 0 ? rowBytes / pixelBytes : 0;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowLength));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    static GLint const identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    static GLint const fromRGBA[4] = {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, hostOrder ? identity : fromRGBA);

    // GL refuses sizes above its maximum and leaves the texture as it was; some drivers crash on
    // very large sizes instead of refusing them, so they are not passed on at all.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    bool const fits = width <= uint32_t(maxSize) && height <= uint32_t(maxSize);

    if (!pixels)
    {
        if (fits)
            glTexImage2D(GL_TEXTURE_2D, 0, InternalFormat(bpc), GLsizei(width), GLsizei(height), 0, GL_RGBA,
                         getGLType(bpc), nullptr);
    }
    else
    {
        // The CPU copy keeps the rows as given (padding included); 16-bit host values are widened
        // in it, with zero padding.
        auto const* source = static_cast<uint8_t const*>(pixels);
        std::vector<uint8_t> copy(size_t(height) * size_t(rowBytes), 0);
        if (bpc == 16 && convert16)
        {
            for (uint32_t r = 0; r < height; ++r)
            {
                auto const* in = source + size_t(r) * size_t(rowBytes);
                uint8_t* out = copy.data() + size_t(r) * size_t(rowBytes);
                for (uint32_t i = 0; i < width * 4u; ++i)
                {
                    uint16_t v;
                    std::memcpy(&v, in + 2 * size_t(i), 2);
                    v = Widen16(v);
                    std::memcpy(out + 2 * size_t(i), &v, 2);
                }
            }
        }
        else
        {
            std::memcpy(copy.data(), source, copy.size());
        }
        GLint const internalFormat = InternalFormat(bpc);
        if (fits && rowBytes % pixelBytes == 0)
        {
            glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                         getGLType(bpc), copy.data());
        }
        else if (fits)
        {
            // The row length counts whole pixels, so a stride between two pixel counts cannot be
            // described to GL: hand it packed rows instead.
            size_t const packedBytes = size_t(packedRow);
            std::vector<uint8_t> packed(size_t(height) * packedBytes);
            for (uint32_t r = 0; r < height; ++r)
                std::memcpy(packed.data() + r * packedBytes, copy.data() + size_t(r) * size_t(rowBytes), packedBytes);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                         getGLType(bpc), packed.data());
        }
        replacePixels(std::move(copy));
    }

    m_Width = width;
    m_Height = height;
    m_Bpc = bpc;
    m_RowBytes = rowBytes;
    m_HostOrder = hostOrder;
}

void Texture::replacePixels(std::vector<uint8_t>&& pixels)
{
    Surface::ReleaseBorrowed(m_Pixels.data(), m_Pixels.size());
    m_Pixels = std::move(pixels);
}

bool Texture::load(std::string const& path)
{
    std::wstring widePath;
    for (char c : path)
        widePath += wchar_t(static_cast<unsigned char>(c));
    std::vector<unsigned char> const file = Utils::ReadWholeFile(widePath);
    if (file.empty() || file.size() > size_t(INT32_MAX))
        return false;
    m_Path = path;

    static char const radiance[] = "#?RADIANCE\n";
    size_t const signature = sizeof radiance - 1;
    bool const hdr = file.size() >= signature && std::memcmp(file.data(), radiance, signature) == 0;

    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<void, StbFree> decoded;
    uint32_t bpc = 8;
    if (hdr)
    {
        decoded.reset(stbi_loadf_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4));
        bpc = 32;
    }
    else
    {
        decoded.reset(stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4));
    }
    if (!decoded)
        return false;
    m_Width = uint32_t(width);
    m_Height = uint32_t(height);

    init(m_Width, m_Height, bpc, true);
    grabPixels(decoded.get(), m_Width, m_Height, bpc, int64_t(m_Width) * bpc / 2, false, false);
    return true;
}

void Texture::setParameter(uint32_t pname, uint32_t value)
{
    glBindTexture(GL_TEXTURE_2D, m_GLName);
    glTexParameteri(GL_TEXTURE_2D, GLenum(pname), GLint(value));
}

void Texture::grabSurface(Surface& surface, bool flipY)
{
    auto const* pixels = static_cast<uint8_t const*>(surface.GetPixels());
    uint64_t const available = surface.GetPixelBytes();
    int64_t const rowBytes = surface.m_RowBytes;
    uint64_t const wanted = rowBytes > 0 ? uint64_t(surface.m_Height) * uint64_t(rowBytes) : 0;
    // An owned buffer shorter than the surface claims is not read past its end.
    if (pixels && (wanted == 0 || available < wanted))
        pixels = nullptr;
    if (!pixels || !flipY)
    {
        grabPixels(pixels, surface.m_Width, surface.m_Height, surface.m_Bpc, rowBytes, true, false);
        return;
    }
    std::vector<uint8_t> flipped(static_cast<size_t>(wanted));
    for (uint32_t r = 0; r < surface.m_Height; ++r)
        std::memcpy(flipped.data() + size_t(surface.m_Height - 1 - r) * size_t(rowBytes),
                    pixels + size_t(r) * size_t(rowBytes), size_t(rowBytes));
    grabPixels(flipped.data(), surface.m_Width, surface.m_Height, surface.m_Bpc, rowBytes, true, false);
}
