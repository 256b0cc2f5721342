/*
 * Reverses the channel order of four-channel pixels for each supported width (8, 16 or 32 bits).
 * CopyRowsReversed walks the rows with their own source and destination strides and hands each row
 * to CopyChannelsReversed, which picks the channel type and runs the templated loop.
 */
#include "plugin/ChannelOrder.h"

#include <cstring>

namespace
{

// Pixel by pixel through a local copy, so that a buffer can be reversed in place.
template <typename Channel>
void Reverse(unsigned char const* from, unsigned char* to, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
    {
        Channel in[4];
        // Copying bytes rather than casting the pointer assumes no alignment of the buffer for
        // Channel.
        std::memcpy(in, from + i * sizeof in, sizeof in);
        Channel const out[4] = {in[3], in[2], in[1], in[0]};
        std::memcpy(to + i * sizeof out, out, sizeof out);
    }
}

} // namespace

void CopyChannelsReversed(void const* from, void* to, size_t pixels, unsigned bpc)
{
    auto const* source = static_cast<unsigned char const*>(from);
    auto* destination = static_cast<unsigned char*>(to);
    switch (bpc)
    {
    case 8: Reverse<uint8_t>(source, destination, pixels); break;
    case 16: Reverse<uint16_t>(source, destination, pixels); break;
    case 32: Reverse<uint32_t>(source, destination, pixels); break;
    // Any other width copies nothing and leaves the destination as it was.
    default: break;
    }
}

void CopyRowsReversed(unsigned char const* from, int64_t fromStride, unsigned char* to, int64_t toStride,
                      uint32_t columns, uint32_t rows, unsigned bpc)
{
    for (uint32_t r = 0; r < rows; ++r)
        CopyChannelsReversed(from + int64_t(r) * fromStride, to + int64_t(r) * toStride, columns, bpc);
}
