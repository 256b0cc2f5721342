#include "engine/Texture.h"

#include "engine/Context.h"
#include "engine/ResourceBudget.h"
#include "engine/Surface.h"
#include "engine/Unorm16.h"
#include "engine/Utils.h"
#include "engine/OpenGL.h"

#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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
    case GL_UNSIGNED_SHORT: return 2;
    case GL_FLOAT: return 4;
    default: return 1;
    }
}

GLint InternalFormat(uint32_t bpc)
{
    return bpc > 8 ? GL_RGBA32F : GL_RGBA8;
}

// Widened rows get zero padding, whatever the source's padding holds.
void WidenRows16(uint8_t const* source, uint8_t* copy, uint32_t width, uint32_t rows, size_t stride)
{
    size_t const rowValues = size_t(width) * 4;
    for (uint32_t r = 0; r < rows; ++r)
    {
        uint8_t* out = copy + size_t(r) * stride;
        Unorm16::WidenRow(source + size_t(r) * stride, out, rowValues);
        std::memset(out + 2 * rowValues, 0, stride - 2 * rowValues);
    }
}

// Whether the bound texture's level 0 already has storage of this size and format, so that an
// upload can go into it instead of making the driver allocate (and fault in) new storage.
bool HasStorage(uint32_t width, uint32_t height, GLint internalFormat)
{
    if (width == 0 || height == 0)
        return false;
    GLint w = 0;
    GLint h = 0;
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    return w == GLint(width) && h == GLint(height) && format == internalFormat;
}

// Level 0 from data (or storage alone for null): into the existing storage when it fits.
void Specify(bool reuse, uint32_t width, uint32_t height, uint32_t bpc, void const* data)
{
    if (reuse)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA, Texture::getGLType(bpc),
                        data);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, InternalFormat(bpc), GLsizei(width), GLsizei(height), 0, GL_RGBA,
                     Texture::getGLType(bpc), data);
}

// The row length counts whole pixels, so a stride between two pixel counts cannot be described to
// GL: such rows are handed over packed.
void UploadPacked(uint8_t const* rows, uint32_t width, uint32_t height, uint32_t bpc, size_t stride, bool reuse)
{
    size_t const packedBytes = size_t(width) * 4 * ChannelBytes(bpc);
    std::vector<uint8_t> packed(size_t(height) * packedBytes);
    for (uint32_t r = 0; r < height; ++r)
        std::memcpy(packed.data() + r * packedBytes, rows + r * stride, packedBytes);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    Specify(reuse, width, height, bpc, packed.data());
}

// Packed 16-bit rows into the float texture as floats converted band by band into a buffer that
// stays in the core's cache: the driver then only copies them, instead of converting each value
// through its generic path (the same floats, see Unorm16).
void UploadFloatsOf16(uint8_t const* rows, uint32_t width, uint32_t height, bool widen, bool reuse,
                      std::vector<float, UninitialisedAllocator<float>>& band)
{
    if (!reuse)
        Specify(false, width, height, 16, nullptr);
    size_t const rowValues = size_t(width) * 4;
    uint32_t const bandRows = Texture::BandRows(rowValues * sizeof(float));
    band.resize(size_t(std::min(bandRows, height)) * rowValues);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (uint32_t first = 0; first < height; first += bandRows)
    {
        uint32_t const count = std::min(bandRows, height - first);
        Unorm16::ToFloats(rows + size_t(first) * rowValues * 2, band.data(), size_t(count) * rowValues, widen);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(first), GLsizei(width), GLsizei(count), GL_RGBA, GL_FLOAT,
                        band.data());
    }
}

bool Overlaps(void const* a, size_t aBytes, void const* b, size_t bBytes)
{
    auto const first = reinterpret_cast<uintptr_t>(a);
    auto const second = reinterpret_cast<uintptr_t>(b);
    return first < second + bBytes && second < first + aBytes;
}

// The most memory loading an image holds at once, from what its header declares. Beside the file
// and the decoder's copy of its compressed stream, at the peak of these steps:
// - decoding: the inflated stream (the file's channels, a byte a row for its filters) and the image
//   of four channels at most, both 2 bytes a channel for 16-bit files;
// - a 16-bit image narrowed to 8 bits: the 16-bit image and the 8-bit one;
// - the upload, and the texture kept: its storage beside the decoded image, then beside its CPU
//   copy of the same size.
// A 16-bit file thus costs about twice its 8-bit twin while it decodes.
uint64_t LoadPeakBytes(uint32_t width, uint32_t height, uint32_t channels, bool deep, bool hdr, uint64_t fileBytes)
{
    using B = ResourceBudget;
    uint64_t const pixels = uint64_t(width) * height;
    uint64_t const channelBytes = deep ? 2 : 1;
    uint64_t const decoding = B::Sum(B::Product(pixels, (uint64_t(channels) + 4) * channelBytes), height);
    uint64_t const narrowing = deep ? B::Product(pixels, 8 + 4) : 0;
    uint32_t const bpc = hdr ? 32 : 8;
    uint64_t const decoded = B::Product(pixels, bpc / 2);
    uint64_t const storage = Texture::StorageBytes(width, height, bpc);
    uint64_t const peak = std::max({decoding, narrowing, B::Sum(decoded, storage)});
    return B::Sum(B::Product(fileBytes, 2), peak);
}

struct StbFree
{
    void operator()(void* pixels) const
    {
        stbi_image_free(pixels);
    }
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

uint32_t Texture::BandRows(size_t rowBytes)
{
    constexpr size_t kBandBytes = size_t(256) << 10;
    return uint32_t(std::clamp<size_t>(kBandBytes / std::max<size_t>(rowBytes, 1), 1, 1u << 16));
}

uint64_t Texture::StorageBytes(uint32_t width, uint32_t height, uint32_t bpc)
{
    uint64_t const pixelBytes = IsKnownDepth(bpc) && bpc > 8 ? 16 : 4;
    return ResourceBudget::Product(uint64_t(width) * height, pixelBytes);
}

uint64_t Texture::Footprint() const
{
    uint64_t const storage = m_GLName != 0 ? StorageBytes(m_Width, m_Height, m_Bpc) : 0;
    uint64_t const copy = m_CopyInTexture
                              ? ResourceBudget::Product(m_Height, uint64_t(std::max<int64_t>(m_RowBytes, 0)))
                              : uint64_t(m_Pixels.size());
    return ResourceBudget::Sum(storage, copy);
}

uint32_t Texture::LargestSide()
{
    // One driver serves every context of the process.
    static std::atomic<uint32_t> s_Known{0};
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    if (side > 0)
        s_Known.store(uint32_t(side), std::memory_order_relaxed);
    return s_Known.load(std::memory_order_relaxed);
}

bool Texture::Fits(uint32_t width, uint32_t height)
{
    uint32_t const largest = LargestSide();
    return largest == 0 || (width <= largest && height <= largest);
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
    readBackCopy();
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
    ClearGLErrors();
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
    bool const fits = Fits(width, height) && LargestSide() != 0;
    // Storage of the same size and format is kept: a storage-only call leaves its contents
    // undefined anyway, and an upload overwrites all of it.
    bool const reuse = fits && HasStorage(width, height, InternalFormat(bpc));

    auto const* source = static_cast<uint8_t const*>(pixels);
    size_t const stride = size_t(rowBytes);
    // Packed rows are stored exactly as given (16-bit ones exactly as a read-back gives them
    // again), so their copy can wait in the texture; a source inside the current copy is read
    // through the path that copies first.
    bool const direct = pixels && fits && m_GLName != 0 && rowBytes == packedRow &&
                        !Overlaps(source, size_t(height) * stride, m_Pixels.data(), m_Pixels.size());
    if (!pixels)
    {
        if (fits && !reuse)
        {
            // New storage loses what the texture holds: a copy still waiting there is read first.
            readBackCopy();
            Specify(false, width, height, bpc, nullptr);
        }
    }
    else if (direct)
    {
        // Surfaces viewing the current copy keep what they show; the new copy is read back later.
        Surface::ReleaseBorrowed(m_Pixels.data(), m_Pixels.size());
        if (getGLType(bpc) == GL_UNSIGNED_SHORT)
            UploadFloatsOf16(source, width, height, bpc == 16 && convert16, reuse, m_Staging);
        else
            Specify(reuse, width, height, bpc, source);
        m_CopyInTexture = true;
    }
    else
    {
        m_CopyInTexture = false;
        std::vector<uint8_t, UninitialisedAllocator<uint8_t>> fresh;
        bool const reusesCopy = reusableCopy(source, size_t(height) * stride);
        if (!reusesCopy)
            fresh.resize(size_t(height) * stride);
        uint8_t* copy = reusesCopy ? m_Pixels.data() : fresh.data();
        bool const widen = bpc == 16 && convert16;
        // Rows of the CPU copy: as given, or 16-bit host values widened.
        auto const fill = [&](uint32_t first, uint32_t rows)
        {
            size_t const at = size_t(first) * stride;
            if (widen)
                WidenRows16(source + at, copy + at, width, rows, stride);
            else
                std::memcpy(copy + at, source + at, size_t(rows) * stride);
        };
        if (fits && stride % pixelBytes == 0)
        {
            if (!reuse)
                Specify(false, width, height, bpc, nullptr);
            // Band by band, so that the caller's rows are read from memory once instead of twice.
            uint32_t const band = BandRows(stride);
            for (uint32_t first = 0; first < height; first += band)
            {
                uint32_t const rows = std::min(band, height - first);
                fill(first, rows);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, GLint(first), GLsizei(width), GLsizei(rows), GL_RGBA,
                                getGLType(bpc), copy + size_t(first) * stride);
            }
        }
        else
        {
            fill(0, height);
            if (fits)
                UploadPacked(copy, width, height, bpc, stride, reuse);
        }
        if (!reusesCopy)
            replacePixels(std::move(fresh));
    }
    // New storage that the driver could not allocate leaves the texture with none: it is given up
    // (no GL name), so that nothing draws into or reads back storage that is not there.
    if (m_GLName != 0 && fits && !reuse && glGetError() == GL_OUT_OF_MEMORY)
    {
        GLuint name = m_GLName;
        glDeleteTextures(1, &name);
        m_GLName = 0;
        m_CopyInTexture = false;
    }

    m_Width = width;
    m_Height = height;
    m_Bpc = bpc;
    m_RowBytes = rowBytes;
    m_HostOrder = hostOrder;
}

std::vector<uint8_t, UninitialisedAllocator<uint8_t>>& Texture::Pixels()
{
    readBackCopy();
    return m_Pixels;
}

void Texture::readBackCopy()
{
    if (!m_CopyInTexture)
        return;
    m_CopyInTexture = false;
    size_t const bytes = size_t(m_Height) * size_t(m_RowBytes);
    if (m_Pixels.size() != bytes)
        replacePixels(std::vector<uint8_t, UninitialisedAllocator<uint8_t>>(bytes));
    if (bytes == 0 || m_GLName == 0)
        return;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, m_GLName);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (getGLType(m_Bpc) != GL_UNSIGNED_SHORT || !readBackCopy16())
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, getGLType(m_Bpc), m_Pixels.data());
}

bool Texture::readBackCopy16()
{
    // The texture read through a framebuffer of its own.
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_GLName, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    bool const complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
        readBound16(m_Pixels.data(), false);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return complete;
}

void Texture::readBound16(uint8_t* out, bool narrow)
{
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    size_t const rowValues = size_t(m_Width) * 4;
    uint32_t const band = BandRows(rowValues * sizeof(float));
    m_Staging.resize(size_t(std::min(band, m_Height)) * rowValues);
    for (uint32_t first = 0; first < m_Height; first += band)
    {
        uint32_t const rows = std::min(band, m_Height - first);
        glReadPixels(0, GLint(first), GLsizei(m_Width), GLsizei(rows), GL_RGBA, GL_FLOAT, m_Staging.data());
        Unorm16::FromFloats(m_Staging.data(), out + size_t(first) * rowValues * 2, size_t(rows) * rowValues, narrow);
    }
}

bool Texture::reusableCopy(uint8_t const* source, size_t bytes)
{
    // Frames of one size follow each other, so the copy's allocation is kept rather than
    // allocated, zeroed and faulted in again for every upload. Pixels that lie inside the old copy
    // (a surface's view of it handed back) are read into a new buffer instead.
    if (m_Pixels.size() != bytes || Overlaps(source, bytes, m_Pixels.data(), m_Pixels.size()))
        return false;
    Surface::ReleaseBorrowed(m_Pixels.data(), m_Pixels.size());
    return true;
}

void Texture::replacePixels(std::vector<uint8_t, UninitialisedAllocator<uint8_t>>&& pixels)
{
    Surface::ReleaseBorrowed(m_Pixels.data(), m_Pixels.size());
    m_Pixels = std::move(pixels);
}

bool Texture::load(std::string const& path)
{
#if defined(_WIN32)
    std::wstring const widePath = Utils::WidenMultiByte(path);
#else
    std::wstring widePath;
    for (char c : path)
        widePath += wchar_t(static_cast<unsigned char>(c));
#endif
    m_LoadFailure = LoadFailure::None;
    m_ImageBytes = 0;
    m_LoadError.clear();
    std::vector<unsigned char> const file = Utils::ReadWholeFile(widePath);
    if (file.empty())
    {
        m_LoadFailure = LoadFailure::Missing;
        return false;
    }
    if (file.size() > size_t(INT32_MAX))
    {
        m_LoadFailure = LoadFailure::Undecodable;
        m_LoadError = "larger than the decoder reads";
        return false;
    }
    m_Path = path;

    static char const radiance[] = "#?RADIANCE\n";
    size_t const signature = sizeof radiance - 1;
    bool const hdr = file.size() >= signature && std::memcmp(file.data(), radiance, signature) == 0;
    uint32_t const bpc = hdr ? 32 : 8;

    // The header's size first: an image is decoded only once what loading it holds has room.
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(file.data(), int(file.size()), &width, &height, &channels) || width <= 0 || height <= 0)
    {
        m_LoadFailure = LoadFailure::Undecodable;
        m_LoadError = stbi_failure_reason() ? stbi_failure_reason() : "unknown image type";
        return false;
    }
    bool const deep = !hdr && stbi_is_16_bit_from_memory(file.data(), int(file.size())) != 0;
    m_ImageBytes = LoadPeakBytes(uint32_t(width), uint32_t(height), uint32_t(channels), deep, hdr, file.size());
    if (!Context::Current().FitsScriptMemory(m_ImageBytes))
    {
        m_LoadFailure = LoadFailure::OverBudget;
        return false;
    }

    std::unique_ptr<void, StbFree> decoded;
    if (hdr)
        decoded.reset(stbi_loadf_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4));
    else
        decoded.reset(stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4));
    if (!decoded)
    {
        m_LoadFailure = LoadFailure::Undecodable;
        m_LoadError = stbi_failure_reason() ? stbi_failure_reason() : "unknown image type";
        return false;
    }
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
    uint64_t const wanted = rowBytes > 0 ? ResourceBudget::Product(surface.m_Height, uint64_t(rowBytes)) : 0;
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
