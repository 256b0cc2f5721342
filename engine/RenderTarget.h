#pragma once

#include "engine/Texture.h"

#include <cstdint>

struct Vector4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// A texture with a framebuffer whose colour attachment 0 is that texture. Usable when both the
// framebuffer and the texture have GL names; callers test that before drawing or reading back.
class RenderTarget : public Texture
{
public:
    class Factory;

    static RenderTarget invalid;
    // The context's default framebuffer: framebuffer and texture name 0, size 0 by 0.
    static RenderTarget screen;

    // Name of the one pixel-pack buffer that serves every read-back.
    static constexpr uint32_t PackBufferName = 4863;

    RenderTarget() = default;
    ~RenderTarget() override;

    using Texture::init;
    void release() override;
    // False, and no GL objects kept, when the driver gives a target of a non-empty size no storage.
    virtual bool init(uint32_t width, uint32_t height, uint32_t bpc);

    bool isUsable() const
    {
        return m_Framebuffer != 0 && m_GLName != 0;
    }

    // Binds the framebuffer; a viewport with positive width (z) and height (w) is used as given
    // (truncated), anything else gives the whole target.
    void set(Vector4 const* viewport);
    void blit(RenderTarget& destination, bool flipY, bool linear);
    // Makes every pixel transparent black (0, 0, 0, 0); nothing on a target that is not usable.
    void clear();

    // Reads the target into the pack buffer and maps it: packed rows of width x bpc / 2 bytes,
    // framebuffer row 0 first. Null when the buffer cannot be mapped. Pair with grabEnd.
    void* grabBegin();
    void grabEnd(void* pixels);

    // A window of the target as floats, read straight into a buffer the target keeps: rows y to
    // y + rows - 1 (framebuffer row y first) of columns x to x + width - 1, packed. Valid until the
    // next read or upload; null when the target is not usable or the window leaves it. Read a band
    // of rows at a time that stays in the cache, and convert it from there: for 16-bit frames,
    // through Unorm16::FromFloats, since many drivers' own conversion is far slower.
    float const* grabFloatRows(uint32_t x, uint32_t y, uint32_t width, uint32_t rows);
    // The whole target as packed 16-bit rows (width x 8 bytes each) at out, narrowed to the host's
    // range if asked, read that way. False (nothing written) when the target is not usable.
    bool grabRows16(uint8_t* out, bool narrow);

    uint32_t m_Framebuffer = 0;

private:
    // Binds the framebuffer with its colour attachment to read from, into client memory.
    void bindForReading();
};

class RenderTarget::Factory : public EntityFactory<RenderTarget, 0x03000000>
{
};
