/*
 * Tests `Surface`, which describes a pixel block and either copies it or borrows the caller's
 * bytes. `init` derives the stride and allocates nothing. `grabPixels` with its sixth argument
 * true copies into the owned `m_Pixels` and drops any borrow; with it false it points `m_Data` at
 * the caller's bytes and leaves the owned buffer untouched. `GetPixels` and `GetPixelBytes` show
 * the borrow when there is one, otherwise the owned buffer. The GL fixture checks that borrows of
 * a texture's CPU copy survive the texture replacing or freeing it.
 */
#include "engine/Context.h"
#include "engine/Surface.h"
#include "engine/Texture.h"

#include "tests/engine/GlTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

std::vector<uint8_t> Read(Surface const& surface)
{
    // Takes `GetPixelBytes` bytes from whichever buffer `GetPixels` shows, and gives an empty
    // vector when there is none.
    auto const* pixels = static_cast<uint8_t const*>(surface.GetPixels());
    return pixels ? std::vector<uint8_t>(pixels, pixels + surface.GetPixelBytes()) : std::vector<uint8_t>();
}

} // namespace

TEST(Surface, InitSetsTheStrideAndAllocatesNothing)
{
    Surface surface;
    EXPECT_TRUE(surface.init(1920, 1080, 16, true));
    // Stride is width times bpc / 2 bytes, four channels per pixel: 1920 * 16 / 2 = 15360, and
    // below 3 * 32 / 2 = 48.
    EXPECT_EQ(surface.m_RowBytes, 15360);
    EXPECT_EQ(surface.m_Bpc, 16u);
    EXPECT_TRUE(surface.m_HostOrder);
    EXPECT_EQ(surface.GetPixels(), nullptr);
    EXPECT_EQ(surface.GetPixelBytes(), 0u);
    surface.init(3, 1, 32, false);
    EXPECT_EQ(surface.m_RowBytes, 48);
    EXPECT_FALSE(surface.m_HostOrder);
}

TEST(Surface, CopyIsIndependentOfItsSource)
{
    std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8};
    Surface surface;
    // Arguments are pointer, width, height, bpc, stride, copy and host order; 1 x 2 pixels at a
    // 4-byte stride make 8 bytes.
    surface.grabPixels(source.data(), 1, 2, 8, 4, true, true);
    source[0] = 99;
    EXPECT_EQ(Read(surface), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(surface.m_Data, nullptr);
}

TEST(Surface, BorrowingIsReadThroughThePointer)
{
    std::vector<uint8_t> owned = {1, 1, 1, 1};
    std::vector<uint8_t> other = {2, 2, 2, 2};
    Surface surface;
    surface.grabPixels(owned.data(), 1, 1, 8, 4, true, true);
    surface.grabPixels(other.data(), 1, 1, 8, 4, false, true);
    other[1] = 5;
    EXPECT_EQ(Read(surface), (std::vector<uint8_t>{2, 5, 2, 2}));
    // Borrowing over an owned buffer keeps that buffer, which the null pointer below brings back.
    EXPECT_EQ(surface.m_Pixels.size(), 4u);

    // A null pointer ends the borrow; the owned buffer shows again.
    surface.grabPixels(nullptr, 1, 1, 8, 4, false, true);
    EXPECT_EQ(Read(surface), owned);

    Surface empty;
    // With nothing owned, a null pointer records only the description and leaves no pixels.
    empty.grabPixels(nullptr, 4, 4, 8, 16, false, true);
    EXPECT_EQ(empty.m_Width, 4u);
    EXPECT_EQ(empty.GetPixels(), nullptr);
}

TEST(Surface, CopyingEndsABorrow)
{
    std::vector<uint8_t> borrowed = {2, 2, 2, 2};
    std::vector<uint8_t> copied = {3, 3, 3, 3};
    Surface surface;
    surface.grabPixels(borrowed.data(), 1, 1, 8, 4, false, true);
    surface.grabPixels(copied.data(), 1, 1, 8, 4, true, true);
    EXPECT_EQ(surface.m_Data, nullptr);
    EXPECT_EQ(Read(surface), copied);
}

TEST(Surface, OwnedBufferShorterThanTheDescriptionIsNotOverread)
{
    std::vector<uint8_t> row = {1, 2, 3, 4};
    Surface surface;
    surface.grabPixels(row.data(), 1, 1, 8, 4, true, true);
    surface.init(8, 8, 8, true);
    // The byte count is capped by what the owned buffer holds: 8 x 8 at 8 bits would be 256 bytes,
    // but only 4 were copied.
    EXPECT_EQ(surface.GetPixelBytes(), 4u);
}

TEST(Surface, CopyOfABorrowingSurfaceBorrowsToo)
{
    std::vector<uint8_t> pixels = {4, 4, 4, 4};
    Surface surface;
    surface.grabPixels(pixels.data(), 1, 1, 8, 4, false, true);
    Surface copy(surface);
    EXPECT_EQ(copy.m_Data, pixels.data());
    // Releasing the borrowed range makes both borrowers keep the bytes, so the write below shows
    // in neither.
    Surface::ReleaseBorrowed(pixels.data(), pixels.size());
    pixels[0] = 0;
    EXPECT_EQ(Read(copy), (std::vector<uint8_t>{4, 4, 4, 4}));
    EXPECT_EQ(Read(surface), (std::vector<uint8_t>{4, 4, 4, 4}));
}

class SurfaceBorrowTest : public GlTest
{
};

// A surface viewing a texture's CPU copy never reads freed memory: when the texture replaces or
// frees its copy, the surface keeps the pixels it was showing.
TEST_F(SurfaceBorrowTest, KeepsWhatItShowedWhenTheTextureReplacesItsPixels)
{
    std::vector<uint8_t> const first = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> const second = {9, 9, 9, 9, 9, 9, 9, 9};
    Context context;
    context.Init();
    uint32_t textureId = context.InitResource<Texture>(2, 1, 8);
    Texture& texture = context.GetResource<Texture>(textureId);
    texture.grabPixels(first.data(), 2, 1, 8, 8, true, false);

    uint32_t surfaceId = context.InitResource<Surface>(2, 1, 8);
    Surface& surface = context.GetResource<Surface>(surfaceId);
    surface.grabPixels(texture.Pixels().data(), texture.m_Width, texture.m_Height, texture.m_Bpc, texture.m_RowBytes,
                       false, true);
    EXPECT_EQ(surface.GetPixels(), texture.Pixels().data());

    // Replacing the texture's copy ends the surface's borrow, and the surface keeps the bytes it
    // showed.
    texture.grabPixels(second.data(), 2, 1, 8, 8, true, false);
    EXPECT_EQ(surface.m_Data, nullptr);
    EXPECT_EQ(Read(surface), first);

    // Borrow the new copy and release the texture altogether.
    surface.grabPixels(texture.Pixels().data(), 2, 1, 8, 8, false, true);
    context.GetFactory(textureId)->Delete(textureId);
    EXPECT_EQ(Read(surface), second);

    // A 16-bit conversion also replaces the copy.
    std::vector<uint16_t> const host = {1, 2, 3, 4};
    Texture wide;
    wide.init(1, 1, 16, true);
    wide.grabPixels(host.data(), 1, 1, 16, 8, true, true);
    surface.grabPixels(wide.Pixels().data(), 1, 1, 16, 8, false, true);
    wide.grabPixels(host.data(), 1, 1, 16, 8, true, true);
    // The borrowed copy held host values widened by doubling, 1 to 4 becoming 2 to 8 as
    // little-endian pairs.
    EXPECT_EQ(Read(surface), (std::vector<uint8_t>{2, 0, 4, 0, 6, 0, 8, 0}));

    // A view described past the end of the texture's copy keeps zeros for what was never there.
    Texture small;
    small.init(1, 1, 8, true);
    small.grabPixels(first.data(), 1, 1, 8, 4, true, false);
    // A 1 x 2 view needs 8 bytes but the copy holds 4, so the kept bytes end in four zeros.
    surface.grabPixels(small.Pixels().data(), 1, 2, 8, 4, false, true);
    small.grabPixels(second.data(), 1, 1, 8, 4, true, false);
    EXPECT_EQ(Read(surface), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
}
