#pragma once

#include "engine/EntityFactory.h"

#include <cstdint>
#include <vector>

// An image in main memory that the effect script holds by id: the pixels of a render target read
// back from the GPU, or a view of a texture's CPU copy. Four channels per pixel, 1, 2 or 4 bytes
// per channel, rows m_RowBytes apart, first row first.
//
// A surface either owns its pixels (m_Pixels) or borrows them (m_Data). Readers use the borrowed
// pointer when there is one, else the owned buffer (GetPixels()).
//
// Borrowed pixels belong to someone else and may go away while the surface is still held by the
// script (a texture replaces its CPU copy on every upload). Whoever owns a buffer that surfaces may
// borrow calls Surface::ReleaseBorrowed before freeing it; every surface borrowing from it then
// keeps a private copy of what it saw and stops borrowing. Borrow only through grabPixels, so the
// surface is known to that registry.
class Surface
{
public:
    class Factory;

    static Surface invalid;

    Surface() = default;
    Surface(Surface const& other);
    Surface& operator=(Surface const& other);
    virtual ~Surface();

    // Sets the size and stride; allocates nothing and keeps whatever pixels the surface had.
    virtual bool init(uint32_t width, uint32_t height, uint32_t bpc, bool hostOrder);

    // With pixels and copy: owns a copy of height x rowBytes bytes and ends any borrow, so the
    // surface never reads another object's memory after a copy. Otherwise borrows pixels (null
    // ends a borrow).
    void grabPixels(void* pixels, uint32_t width, uint32_t height, uint32_t bpc, int64_t rowBytes, bool copy,
                    bool hostOrder);

    // The pixels readers see: the borrowed pointer, else the owned buffer, else null.
    void const* GetPixels() const;
    // Bytes a reader may take from GetPixels(): height x row stride, bounded by the owned buffer
    // when the pixels are owned. 0 when there are no pixels.
    uint64_t GetPixelBytes() const;

    // Called by the owner of the bytes [begin, begin + size) before it frees or reuses them.
    static void ReleaseBorrowed(void const* begin, uint64_t size);

    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    int64_t m_RowBytes = 0;
    uint32_t m_Bpc = 0;
    bool m_HostOrder = false;
    std::vector<uint8_t> m_Pixels;
    void* m_Data = nullptr;

private:
    void setBorrowed(void* pixels);
    void detach(uint8_t const* ownerEnd);
};

class Surface::Factory : public EntityFactory<Surface, 0x06000000>
{
};
