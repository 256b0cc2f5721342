#include "engine/Utils.h"

#define GL_GLEXT_PROTOTYPES 1
#include "tests/engine/GlTestContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 256;
constexpr int kHeight = 128;

// The lit pixels of a framebuffer, as a bitmap with row 0 at the bottom (GL's y).
struct Image
{
    std::vector<bool> lit = std::vector<bool>(kWidth * kHeight, false);
    bool operator==(Image const& other) const
    {
        return lit == other.lit;
    }
    bool empty() const
    {
        return lit == std::vector<bool>(lit.size(), false);
    }
    bool at(int x, int y) const
    {
        return lit[static_cast<size_t>(y * kWidth + x)];
    }
    // Bounding box of the lit pixels in rows [y0, y1).
    bool box(int y0, int y1, int& left, int& bottom, int& right, int& top) const
    {
        left = kWidth, bottom = kHeight, right = -1, top = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (at(x, y))
                {
                    left = std::min(left, x), right = std::max(right, x);
                    bottom = std::min(bottom, y), top = std::max(top, y);
                }
        return right >= 0;
    }
};

// An offscreen framebuffer under a pixel-exact projection with y pointing up, as the plug-in's
// overlay sees it.
class DrawTextTest : public GlTest
{
protected:
    // Text needs nothing but the GL context: no X display either.
    static void SetUpTestSuite()
    {
        unsetenv("DISPLAY");
    }
    void SetUp() override
    {
        glGenTextures(1, &m_Texture);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &m_Framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Texture, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_Framebuffer);
        glDeleteTextures(1, &m_Texture);
    }

    struct Call
    {
        int x, y, lines;
        std::string text;
    };
    // Clears, makes the calls in white and reads the result back.
    Image Draw(std::vector<Call> const& calls)
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        for (Call const& c : calls)
            Utils::DrawText(c.x, c.y, c.lines, c.text);
        std::vector<unsigned char> pixels(kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        Image image;
        for (size_t i = 0; i < image.lit.size(); ++i)
            image.lit[i] = pixels[i * 4] > 127;
        return image;
    }

    GLuint m_Texture = 0;
    GLuint m_Framebuffer = 0;
};

} // namespace

TEST_F(DrawTextTest, OneLineSitsAtXPlusOneYPlusFour)
{
    Image image = Draw({{10, 20, 1, "HH"}});
    int left, bottom, right, top;
    ASSERT_TRUE(image.box(0, kHeight, left, bottom, right, top));
    // (x + 1, y + 4) is the start of the glyphs' baseline; "H" has no descender and, in this font,
    // no left bearing.
    EXPECT_EQ(bottom, 24);
    EXPECT_EQ(left, 11);
    EXPECT_EQ(top, 30); // seven pixels tall
    // Moving the call moves the text by as much.
    Image moved = Draw({{13, 27, 1, "HH"}});
    int left2, bottom2, right2, top2;
    ASSERT_TRUE(moved.box(0, kHeight, left2, bottom2, right2, top2));
    EXPECT_EQ(left2 - left, 3);
    EXPECT_EQ(bottom2 - bottom, 7);
    EXPECT_EQ(right2 - right, 3);
}

TEST_F(DrawTextTest, BelowTwoLinesEverythingGoesOnOneRow)
{
    const Image reference = Draw({{4, 0, 1, "abcd"}});
    ASSERT_FALSE(reference.empty());
    // Newlines draw nothing and start no row; so do the other control codes and bytes above 127,
    // which have no glyph.
    for (int lines : {1, 0, -3})
        EXPECT_TRUE(Draw({{4, 0, lines, "ab\ncd"}}) == reference) << lines;
    EXPECT_TRUE(Draw({{4, 0, 1,
                       "a\tb\x7f\xe9\xff"
                       "cd"}}) == reference);
    // The text ends at its first NUL.
    EXPECT_TRUE(Draw({{4, 0, 1, std::string("abcd\0zz", 7)}}) == reference);
}

TEST_F(DrawTextTest, LinesLandSixteenApartFromTheTopRow)
{
    // Three rows: "one" at y + 36, "two" at y + 20, "three" at y + 4; a run of newlines ends one
    // line, and "four" finds no row left.
    const Image drawn = Draw({{4, 40, 3, "one\n\n\ntwo\nthree\nfour\n"}});
    EXPECT_TRUE(drawn == Draw({{4, 72, 1, "one"}, {4, 56, 1, "two"}, {4, 40, 1, "three"}}));
    int left, bottom, right, top;
    EXPECT_FALSE(drawn.box(0, 40, left, bottom, right, top)) << "something was drawn below the last row";

    // With rows to spare the lines start higher up and the lowest rows stay empty.
    const Image spare = Draw({{4, 10, 5, "one\ntwo\n"}});
    EXPECT_TRUE(spare == Draw({{4, 74, 1, "one"}, {4, 58, 1, "two"}}));
}

TEST_F(DrawTextTest, OnlyNewlineEndedLinesAreDrawn)
{
    EXPECT_TRUE(Draw({{4, 0, 2, "no newline at all"}}).empty());
    EXPECT_TRUE(Draw({{4, 0, 2, "first\nsecond"}}) == Draw({{4, 16, 1, "first"}}));
    EXPECT_TRUE(Draw({{4, 0, 2, ""}}).empty());
}

TEST_F(DrawTextTest, AnyContextDraws)
{
    const Image before = Draw({{4, 0, 1, "glyphs"}});
    ASSERT_FALSE(before.empty());
    // Nothing of the font is kept in the context that drew first: a later context draws as well.
    {
        GlTestContext other;
        GLuint texture = 0, framebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        Utils::DrawText(4, 0, 1, "glyphs");
        unsigned char lit = 0;
        std::vector<unsigned char> pixels(kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (size_t i = 0; i < pixels.size(); i += 4)
            lit |= pixels[i];
        EXPECT_EQ(lit, 255);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    // And the first context, current again, still draws.
    EXPECT_TRUE(Draw({{4, 0, 1, "glyphs"}}) == before);
}
