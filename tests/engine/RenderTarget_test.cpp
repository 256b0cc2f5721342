/*
 * Checks RenderTarget against the live GL context that the GlTest fixture provides. The tests
 * cover init and re-init of the target's framebuffer and texture, release, how set picks a
 * viewport, scaled and flipped blits, and read-back through the shared pixel-pack buffer. Pixels
 * go in with grabPixels and come out either whole, through probe::ReadBack or the
 * grabBegin/grabEnd pair, or as a window through grabFloatRows. A read-back holds width × height ×
 * bpc / 2 bytes, because four channels of bpc bits take bpc / 2 bytes per pixel. Some tests
 * provoke driver failures on purpose and then drain the GL error queue.
 */
#include "engine/RenderTarget.h"

#include "tests/engine/GlTestContext.h"
#include "tests/engine/TextureProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using probe::As;
using probe::ReadBack;

namespace
{

// Adds nothing to GlTest; it only gives these tests their own fixture name.
class RenderTargetTest : public GlTest
{
};

// Returns x, y, width and height of the current GL viewport, or zeros if the query writes nothing.
std::array<GLint, 4> Viewport()
{
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

GLint BoundFramebuffer()
{
    // Starts at -1 so that a query which writes nothing cannot pass for framebuffer 0.
    GLint name = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
    return name;
}

// Rows of a 100 x 50 8-bit image: row r holds 5 x r in every channel.
std::vector<uint8_t> Rows()
{
    std::vector<uint8_t> pixels(100 * 50 * 4);
    // Byte i lies in row i / 400, since a row is 100 pixels of 4 bytes; row 49 holds 245, so no
    // value wraps in uint8_t.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(5 * (i / 400));
    return pixels;
}

} // namespace

TEST_F(RenderTargetTest, NewTargetReadsBackTransparentBlack)
{
    for (uint32_t bpc : {8u, 16u, 32u})
    {
        SCOPED_TRACE(bpc);
        RenderTarget target;
        ASSERT_TRUE(target.init(7, 5, bpc));
        EXPECT_TRUE(target.isUsable());
        EXPECT_TRUE(target.m_HostOrder);
        std::vector<uint8_t> const pixels = ReadBack(target);
        // For bpc 16 this is 7 × 5 pixels × 8 bytes = 280.
        EXPECT_EQ(pixels.size(), size_t(7 * 5 * bpc / 2));
        EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), 0));
    }
}

TEST_F(RenderTargetTest, InitAgainReplacesBothGlObjectsAndReleaseFreesThem)
{
    RenderTarget target;
    ASSERT_TRUE(target.init(4, 4, 8));
    GLuint framebuffer = target.m_Framebuffer;
    GLuint texture = target.m_GLName;
    ASSERT_TRUE(target.init(8, 2, 32));
    // After the second init, each old name has either been deleted or been reused by the new
    // objects; the check fails only if an old name is still live and differs from the current one.
    EXPECT_FALSE(glIsFramebuffer(framebuffer) && framebuffer != target.m_Framebuffer);
    EXPECT_FALSE(glIsTexture(texture) && texture != target.m_GLName);
    // 8 × 2 pixels at 16 bytes each (32 bits per channel) make 256 bytes.
    EXPECT_EQ(ReadBack(target).size(), 8u * 2u * 16u);

    framebuffer = target.m_Framebuffer;
    // release zeroes both names and deletes the framebuffer, after which the target reports itself
    // unusable.
    target.release();
    EXPECT_EQ(target.m_Framebuffer, 0u);
    EXPECT_EQ(target.m_GLName, 0u);
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(target.isUsable());
}

TEST_F(RenderTargetTest, SetTakesAPositiveViewportOrTheWholeTarget)
{
    RenderTarget target;
    ASSERT_TRUE(target.init(64, 32, 8));
    struct Case
    {
        Vector4 viewport;
        bool given;
        std::array<GLint, 4> expected;
    };
    // Each component is truncated toward zero (10.7 → 10, -3.9 → -3), and a negative x is kept. A
    // width or height of 0 or below falls back to the whole 64 × 32 target, and so does a null
    // viewport.
    Case const cases[] = {
        {{10.7f, 20.2f, 100.9f, 50.5f}, true, {10, 20, 100, 50}},
        {{-3.9f, 2.0f, 1.5f, 1.0f}, true, {-3, 2, 1, 1}},
        {{1.0f, 2.0f, 0.0f, 50.0f}, true, {0, 0, 64, 32}},
        {{1.0f, 2.0f, 30.0f, -5.0f}, true, {0, 0, 64, 32}},
        {{}, false, {0, 0, 64, 32}},
    };
    for (Case const& c : cases)
    {
        // A stale 1 × 1 viewport is set before each case, so a set that left the viewport
        // untouched would fail.
        glViewport(1, 1, 1, 1);
        target.set(c.given ? &c.viewport : nullptr);
        EXPECT_EQ(Viewport(), c.expected);
        EXPECT_EQ(BoundFramebuffer(), GLint(target.m_Framebuffer));
    }

    // RenderTarget::screen binds framebuffer 0, and its whole-target viewport is 0 × 0.
    RenderTarget::screen.set(nullptr);
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 0, 0}));
    EXPECT_EQ(BoundFramebuffer(), 0);
}

TEST_F(RenderTargetTest, BlitScalesAndFlips)
{
    std::vector<uint8_t> const rows = Rows();
    RenderTarget source;
    ASSERT_TRUE(source.init(100, 50, 8));
    // A row stride of 400 bytes is 100 pixels × 4 bytes.
    source.grabPixels(rows.data(), 100, 50, 8, 400, true, false);

    // Reads channel 0 of column 37 in destination row y; a row of the 200-wide destination is 800
    // bytes.
    auto rowOf = [](std::vector<uint8_t> const& pixels, int y) { return pixels[size_t(y) * 200 * 4 + 4 * 37]; };
    struct Case
    {
        bool flipY;
        bool linear;
    };
    for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}})
    {
        SCOPED_TRACE(testing::Message() << "flip " << c.flipY << " linear " << c.linear);
        RenderTarget destination;
        ASSERT_TRUE(destination.init(200, 100, 8));
        source.blit(destination, c.flipY, c.linear);
        std::vector<uint8_t> const pixels = ReadBack(destination);
        if (!c.linear)
        {
            // Nearest filtering doubles each source row: destination row y reads source row y / 2,
            // or row 49 - y / 2 when flipped. For example, y = 5 gives 10 unflipped and 5 × 47 =
            // 235 flipped.
            for (int y = 0; y < 100; ++y)
                ASSERT_EQ(rowOf(pixels, y), 5 * (c.flipY ? 49 - y / 2 : y / 2)) << y;
        }
        else
        {
            // Destination row 2 samples source row 1.25: three quarters of row 1, one of row 0.
            EXPECT_NEAR(rowOf(pixels, 2), 3.75, 1.0);
            // Row 3 samples source row 1.75, which is a quarter of row 2 and three quarters of row
            // 1: 0.25 × 10 + 0.75 × 5 = 6.25. The tolerance of 1.0 covers rounding to a byte.
            EXPECT_NEAR(rowOf(pixels, 3), 6.25, 1.0);
            // Row 0 samples source row 0.25, before the centre of row 0, so only row 0's value 0
            // reaches it.
            EXPECT_EQ(rowOf(pixels, 0), 0);
        }
    }
}

TEST_F(RenderTargetTest, ReadBackStoreIsWidthTimesHeightTimesBpcOverTwo)
{
    // The store is kept from one read-back to the next, so it must follow each change of size.
    for (uint32_t bpc : {8u, 32u, 16u, 8u})
    {
        RenderTarget target;
        ASSERT_TRUE(target.init(1920, 1080, bpc));
        // grabBegin binds the shared pack buffer, reads the target into it and maps it.
        void* mapped = target.grabBegin();
        ASSERT_NE(mapped, nullptr);
        GLint64 size = 0;
        glGetBufferParameteri64v(GL_PIXEL_PACK_BUFFER, GL_BUFFER_SIZE, &size);
        // For 32 bits this is 1920 × 1080 × 16 = 33,177,600 bytes; the order 8, 32, 16, 8 makes
        // the store both grow and shrink.
        EXPECT_EQ(size, 1920 * 1080 * bpc / 2);
        GLint bound = 0;
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, GLint(RenderTarget::PackBufferName));
        // grabEnd unbinds the pack buffer and leaves the target's framebuffer bound.
        target.grabEnd(mapped);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        EXPECT_EQ(BoundFramebuffer(), GLint(target.m_Framebuffer));
    }
}

TEST_F(RenderTargetTest, FloatRowsAreTheAskedWindow)
{
    // A 4 x 3 target whose channels count up from 0.
    std::vector<float> values(4 * 3 * 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i);
    RenderTarget target;
    ASSERT_TRUE(target.init(4, 3, 32));
    target.grabPixels(values.data(), 4, 3, 32, 0, true, false);

    // Asks for 2 × 2 pixels at (1, 1), which is 16 floats: pixels 1 and 2 of rows 1 and 2.
    float const* window = target.grabFloatRows(1, 1, 2, 2);
    ASSERT_NE(window, nullptr);
    std::vector<float> expected;
    // Row 1 contributes channels 20 to 27, which are pixels 5 and 6 of the 4-wide target.
    for (size_t y : {1u, 2u})
        for (size_t i = (y * 4 + 1) * 4; i < (y * 4 + 3) * 4; ++i)
            expected.push_back(values[i]);
    EXPECT_EQ(std::vector<float>(window, window + 16), expected);
    GLint bound = -1;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    // Windows that leave the target, or hold nothing, are refused; so is a target without storage.
    struct Case
    {
        uint32_t x, y, width, rows;
    };
    // With x = 3 and a width of 0xFFFFFFFF, x + width wraps to 2 in 32 bits, so the refusal must
    // not rest on that sum; the same holds for y = 2 with that many rows.
    for (Case c : {Case{0, 0, 5, 1}, Case{0, 0, 4, 4}, Case{4, 0, 1, 1}, Case{0, 3, 1, 1}, Case{3, 0, 0xFFFFFFFFu, 1},
                   Case{0, 2, 1, 0xFFFFFFFFu}, Case{0, 0, 0, 1}, Case{0, 0, 1, 0}})
        EXPECT_EQ(target.grabFloatRows(c.x, c.y, c.width, c.rows), nullptr)
            << c.x << " " << c.y << " " << c.width << " " << c.rows;
    RenderTarget none;
    EXPECT_EQ(none.grabFloatRows(0, 0, 1, 1), nullptr);
}

TEST_F(RenderTargetTest, SixteenBitTargetReadsTheFullRange)
{
    std::vector<uint16_t> const values = {0, 1, 32768, 65535};
    RenderTarget target;
    ASSERT_TRUE(target.init(1, 1, 16));
    // A row stride of 8 bytes is one pixel of four 16-bit channels. The extreme values 0 and 65535
    // must come back unchanged.
    target.grabPixels(values.data(), 1, 1, 16, 8, true, false);
    EXPECT_EQ(As<uint16_t>(ReadBack(target)), values);
}

TEST_F(RenderTargetTest, AReadBackTheDriverRefusesMapsNothing)
{
    // A target whose texture lost its storage: its framebuffer is incomplete, so GL refuses to read
    // it, and the pack buffer holds nothing that was read.
    RenderTarget target;
    ASSERT_TRUE(target.init(8, 8, 8));
    glBindTexture(GL_TEXTURE_2D, target.m_GLName);
    // A 0 × 0 image replaces level 0, so the texture stays attached but has no storage.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(target.grabBegin(), nullptr);
    // grabEnd accepts the null that a refused grabBegin returned.
    target.grabEnd(nullptr);
    // Drains the errors this case raised, so they do not stay queued for later GL calls.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // A whole target reads back as before.
    RenderTarget whole;
    ASSERT_TRUE(whole.init(8, 8, 8));
    EXPECT_NE(whole.grabBegin(), nullptr);
    whole.grabEnd(nullptr);
}

TEST_F(RenderTargetTest, SizesBeyondTheDriverLeaveTheTextureWithoutStorage)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Each size exceeds what the driver takes: a width of 1 << 25 = 33,554,432, a height of
    // 0x7FFFFFFF, and a width one past GL_MAX_TEXTURE_SIZE.
    for (auto size : {std::array<uint32_t, 2>{1u << 25, 1}, {1, 0x7FFFFFFFu}, {uint32_t(maxSize) + 1, 2}})
    {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        RenderTarget target;
        // The result of init is not checked; m_Width still takes the requested width while texture
        // level 0 reports width 0.
        target.init(size[0], size[1], 8);
        EXPECT_EQ(target.m_Width, size[0]);
        GLint width = -1;
        glBindTexture(GL_TEXTURE_2D, target.m_GLName);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 0);
        while (glGetError() != GL_NO_ERROR)
        {
        }
    }
}
