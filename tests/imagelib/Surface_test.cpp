/*
 * Checks Surface's empty, allocating and wrapping constructors, how a move hands over ownership,
 * and how ToPixel8 converts single pixels and whole surfaces to bytes. Row strides are counted in
 * bytes: a Pixel32 takes 16 and a Pixel8 takes 4.
 */
#include "imagelib/Surface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

using ImageLib::Pixel15;
using ImageLib::Pixel32;
using ImageLib::Pixel8;
using ImageLib::Surface;

TEST(Surface, EmptyAllocatingAndWrappingConstruction)
{
    Surface<Pixel15> empty;
    EXPECT_EQ(empty.Width(), 0u);
    EXPECT_EQ(empty.Height(), 0u);
    EXPECT_EQ(empty.RowStride(), 0u);
    EXPECT_EQ(empty.BitsPerChannel(), 16u);
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_FALSE(empty.Owns());

    Surface<Pixel32> owned(5, 3);
    EXPECT_EQ(owned.RowStride(), 5u * 16u);
    EXPECT_EQ(owned.BitsPerChannel(), 32u);
    EXPECT_TRUE(owned.Owns());
    // Allocated pixel data is expected to start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(owned.Data()) % 16, 0u);

    Surface<Pixel8> bytes(7, 2);
    EXPECT_EQ(bytes.RowStride(), 28u);
    EXPECT_EQ(bytes.BitsPerChannel(), 8u);

    Pixel8 storage[12] = {};
    // A stride of 0 means rows are packed, so 3 pixels of 4 bytes give 12.
    Surface<Pixel8> tight(3, 2, storage, 0);
    EXPECT_EQ(tight.RowStride(), 12u);
    EXPECT_FALSE(tight.Owns());
    Surface<Pixel8> strided(2, 2, storage, 24);
    // Row 1 starts 24 bytes in, which is six Pixel8s, and x = 1 adds one more, landing on
    // storage[7].
    EXPECT_EQ(&strided.At(1, 1), &storage[7]);
}

TEST(Surface, WrappingSurfaceLeavesItsPixelsAlone)
{
    auto storage = std::make_unique<Pixel32[]>(4);
    storage[3] = Pixel32(0.1f, 0.2f, 0.3f, 0.4f);
    {
        // Index 3 of the 2 by 2 storage is pixel (1, 1). The wrapper writes it, and destroying the
        // wrapper must not free the storage.
        Surface<Pixel32> wrap(2, 2, storage.get(), 0);
        wrap.At(1, 1) = Pixel32::one;
    }
    EXPECT_EQ(storage[3].Red(), 1.0f); // still readable after the wrapper is gone
}

TEST(Surface, MovingHandsOverOwnership)
{
    Surface<Pixel32> a(2, 2);
    Pixel32* pixels = a.Data();
    Surface<Pixel32> b(std::move(a));
    EXPECT_EQ(b.Data(), pixels);
    EXPECT_TRUE(b.Owns());
    // The moved-from surface no longer owns its pixels, so they are freed only once.
    EXPECT_FALSE(a.Owns());
    Surface<Pixel32> c;
    c = std::move(b);
    EXPECT_EQ(c.Data(), pixels);
}

TEST(Surface, ConversionTo8BitsRoundsHalvesToEvenAndClamps)
{
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float lane;
        uint8_t byte;
    } const cases[] = {
        {0.5f, 128}, // 127.5 goes to the even 128
        {1.0f, 255}, {1.5f, 255}, {-0.2f, 0}, {0.002f, 1}, {1e10f, 255},       {inf, 255},
        {-inf, 0},   {nan, 0},    {0.0f, 0},  {-0.0f, 0},  {1.0f / 255.0f, 1},
    };
    // Each case fills all four lanes, so both red and alpha are checked. For example, 0.002 scales
    // to 0.51 and rounds to 1, while NaN and negative infinity clamp to 0.
    for (auto const& c : cases)
    {
        Pixel8 p = ImageLib::ToPixel8(Pixel32(c.lane, c.lane, c.lane, c.lane));
        EXPECT_EQ(p.r, c.byte) << c.lane;
        EXPECT_EQ(p.a, c.byte) << c.lane;
    }
    // Every product that lands exactly on a half rounds to the even neighbour.
    for (int k = 0; k < 255; ++k)
    {
        float const half = float(k) + 0.5f;
        Pixel8 p = ImageLib::ToPixel8(Pixel32(half / 255.0f, 0.0f, 0.0f, 0.0f));
        float const product = (half / 255.0f) * 255.0f;
        // (half / 255) * 255 does not always come back to exactly half in float. Those k are
        // skipped, because the byte then need not be the even neighbour; for k = 1, 1.5 must give
        // 2.
        if (product != half)
            continue;
        EXPECT_EQ(p.a, uint8_t(k % 2 == 0 ? k : k + 1)) << k;
    }
}

TEST(Surface, ConversionTo8BitsMovesAlphaLast)
{
    // Lane 0 is alpha, so 0.2 * 255 = 51 lands in the last byte. Blue 0.5 gives 127.5, which
    // rounds to the even 128.
    Pixel8 p = ImageLib::ToPixel8(Pixel32(0.2f, 1.0f, 0.0f, 0.5f));
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 128);
    EXPECT_EQ(p.a, 51);
}

TEST(Surface, SurfaceConversionReadsTheSourceStride)
{
    // Three pixels per row of a wrapped buffer four pixels wide; the fourth must be skipped.
    alignas(16) Pixel32 storage[8];
    for (int i = 0; i < 8; ++i)
        storage[i] = Pixel32(1.0f, float(i) / 255.0f, 0.0f, 0.0f);
    // A stride of 4 * 16 bytes is four Pixel32s, so row 1 starts at storage[4] and storage[3] is
    // never read.
    Surface<Pixel32> source(3, 2, storage, 4 * 16);
    Surface<Pixel8> out = ImageLib::ToPixel8(source);
    ASSERT_EQ(out.Width(), 3u);
    // The output rows are packed: three 4-byte pixels make 12 bytes.
    ASSERT_EQ(out.RowStride(), 12u);
    EXPECT_TRUE(out.Owns());
    // Red lane i / 255 converts back to i, so the two rows give 0, 1, 2 and then 4, 5, 6.
    uint8_t const expected[6] = {0, 1, 2, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out.Data()[i].r, expected[i]);
    EXPECT_EQ(out.Data()[5].a, 255);
}

TEST(Surface, EmptySurfacesConvertToEmptySurfaces)
{
    for (auto size : {std::pair<uint32_t, uint32_t>{0, 4}, {4, 0}})
    {
        // A null pointer with a zero width or height makes a surface with no pixels, and the
        // conversion must keep that size.
        Surface<Pixel32> source(size.first, size.second, nullptr, 0); // no pixel may be touched
        Surface<Pixel8> out = ImageLib::ToPixel8(source);
        EXPECT_EQ(out.Width(), size.first);
        EXPECT_EQ(out.Height(), size.second);
    }
}
