#pragma once
// PNG files as rows of straight RGBA samples: 8-bit bytes, or 16-bit samples in the machine's byte
// order. The Linux host uses libpng (host/PngCodec.cpp); the Windows host, which has no libpng,
// decodes with stb_image and encodes over zlib (host/windows/PngCodec.cpp).

#include "engine/UninitialisedAllocator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host
{

class PngCodec
{
public:
    struct Image
    {
        uint32_t m_Width = 0;
        uint32_t m_Height = 0;
        // 8 or 16.
        int m_Depth = 8;
        // m_Width * m_Height * 4 samples of m_Depth / 8 bytes each, rows top to bottom; written
        // whole, so not cleared when made.
        std::vector<unsigned char, UninitialisedAllocator<unsigned char>> m_Samples;
    };

    // The largest side of an image the host reads: the largest texture the GL renderers it runs on
    // take, so no frame it renders is larger. Larger images are refused from their header, before
    // anything is allocated for them.
    static constexpr uint32_t kMaxSide = 16384;

    // Any PNG (grey, palette, with or without alpha, 1 to 16 bits) expanded to RGBA of 8 or 16 bits.
    static bool Decode(const std::string& path, Image& image, std::string& error);
    // RGBA of the image's depth. smallest: spend the time to make the file as small as the codec
    // can; otherwise compress fast. The samples are the same either way.
    static bool Encode(const std::string& path, const Image& image, std::string& error, bool smallest);
};

} // namespace host
