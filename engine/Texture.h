#pragma once

#include "engine/EntityFactory.h"
#include "engine/UninitialisedAllocator.h"

#include <cstdint>
#include <string>
#include <vector>

class Surface;

// One OpenGL 2D texture together with the description of its last upload and, when pixels came
// from memory, a CPU copy of them (rows as they were given, padding included). Pixels() gives the
// copy. Packed rows, which the texture stores exactly as given, go to GL straight from the caller's
// memory (16-bit ones through floats converted on the way, see Unorm16) and the copy is read back
// from the texture when first asked for: most frames are never read on the CPU, and copying each
// one costs about a tenth of a frame.
//
// Channel order (m_HostOrder): true samples the channels in their memory order; false applies the
// swizzle (alpha, red, green, blue), so decoded RGBA images fetch as (A, R, G, B) like host frames.
//
// Storage: 8 bits per channel as RGBA8; 15, 16 and 32 bits as RGBA32F. Pixels at any other depth
// have no known layout and are not uploaded (nothing changes); storage alone at such a depth is
// made 8 bits deep.
//
// Row strides: 0 means packed rows; a stride shorter than a packed row is refused, since reading
// it would run past the caller's buffer. Sizes above GL_MAX_TEXTURE_SIZE leave the storage as it
// was, as GL itself would, but are never passed to the driver (some drivers crash on them).
//
// All operations call OpenGL and need the plug-in's context current.
class Texture
{
public:
    class Factory;

    static Texture invalid;
    // Leak-check threshold: a GL name above it is logged once and the threshold raised by 32.
    static uint32_t m_TextureCheckCounter;

    Texture() = default;
    virtual ~Texture();
    // Owns a GL object: neither copied nor moved (tables build their entries in place).
    Texture(Texture const&) = delete;
    Texture& operator=(Texture const&) = delete;

    virtual bool init(uint32_t width, uint32_t height, uint32_t bpc, bool hostOrder);
    virtual void release();

    // Uploads pixels (or only specifies storage when pixels is null). rowBytes is the distance
    // between rows in memory. With convert16, 16-bit host values 0..32768 are widened to 0..65534.
    // GL storage and the CPU copy's allocation are kept while the size and format stay the same,
    // so a storage-only call then leaves the contents as they were (they are undefined anyway).
    void grabPixels(void const* pixels, uint32_t width, uint32_t height, uint32_t bpc, int64_t rowBytes, bool hostOrder,
                    bool convert16);

    // Why the last load gave the texture no image.
    enum class LoadFailure : uint8_t
    {
        None,
        // No such file, or an empty one.
        Missing,
        // Bytes the decoder does not read as an image (m_LoadError says why).
        Undecodable,
        // An image whose size, as its header declares it, would pass the script's memory budget
        // beside what the script holds (m_ImageBytes); it is not decoded.
        OverBudget,
    };

    // Decodes an image file (content blob first, then the file system). False leaves the texture as
    // it was: without a GL name when it had none; m_LoadFailure says why. The memory the load will
    // hold at its peak (see m_ImageBytes) is asked of the script's budget with the size, channels and
    // depth the file's header declares, before anything is decoded.
    bool load(std::string const& path);

    void setParameter(uint32_t pname, uint32_t value);

    void grabSurface(Surface& surface, bool flipY);

    static uint32_t getGLType(uint32_t bpc);
    // The graphics driver's largest texture side (GL_MAX_TEXTURE_SIZE): asked of the current context,
    // and remembered for calls without one (frame set-up may run outside the frame lock); 0 while no
    // context has answered.
    static uint32_t LargestSide();
    // Whether the driver can hold a texture of this size; true while its largest side is unknown.
    static bool Fits(uint32_t width, uint32_t height);
    // Bytes of GL storage for a texture of this size and depth (16 per pixel for deep ones, which
    // are stored as floats); ResourceBudget::Uncountable past 2^64.
    static uint64_t StorageBytes(uint32_t width, uint32_t height, uint32_t bpc);
    // What the texture holds now: its GL storage and its CPU copy (made or still to be read back).
    uint64_t Footprint() const;
    // Rows per band when rows pass between the driver and a CPU pass (a copy, a conversion) a band
    // at a time: a band fits a core's own cache, so the second reads it from there right after the
    // first has written it.
    static uint32_t BandRows(size_t rowBytes);

    std::string m_Path;
    uint32_t m_GLName = 0;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_Bpc = 0;
    int64_t m_RowBytes = 0;
    bool m_HostOrder = false;

    // What the last load met, and the most memory loading its image holds (or would have held) at
    // once: the file, the decoder's buffers, the storage and the CPU copy.
    LoadFailure m_LoadFailure = LoadFailure::None;
    uint64_t m_ImageBytes = 0;
    std::string m_LoadError;

    // The CPU copy of the last pixels uploaded (read back from the texture first when it was not
    // made at the upload); empty when there were none. Needs the context current like every call.
    std::vector<uint8_t, UninitialisedAllocator<uint8_t>>& Pixels();

protected:
    // The CPU copy; made without clearing, since every upload or read-back writes all of it.
    std::vector<uint8_t, UninitialisedAllocator<uint8_t>> m_Pixels;
    // Set when the last upload went straight to GL: m_Pixels is still to be read back.
    bool m_CopyInTexture = false;
    // 16-bit uploads and read-backs: a band of rows as floats, kept from one frame to the next.
    std::vector<float, UninitialisedAllocator<float>> m_Staging;
    // Reads the texture back into m_Pixels when the copy is still there only.
    void readBackCopy();
    // The same for 16 bits, through floats; false (nothing read) when GL cannot read the texture
    // that way.
    bool readBackCopy16();
    // Rows 0 to m_Height - 1 of the framebuffer bound for reading, m_Width wide, read as floats a
    // band of rows at a time (into m_Staging) and rounded onto 16 bits from the cache into packed
    // rows at out, narrowed to the host's range if asked: the driver's own 16-bit read-back is far
    // slower.
    void readBound16(uint8_t* out, bool narrow);

    // Whether the next CPU copy of bytes bytes from source can overwrite the current one in place;
    // when it can, surfaces viewing the current copy have been given a private copy first.
    bool reusableCopy(uint8_t const* source, size_t bytes);
    // Replaces the CPU copy; surfaces borrowing the old one keep a private copy first.
    void replacePixels(std::vector<uint8_t, UninitialisedAllocator<uint8_t>>&& pixels);
};

class Texture::Factory : public EntityFactory<Texture, 0x04000000>
{
};
