// The shader errors are written into the frame: white text on transparent black, from the top-left
// corner as the host shows the frame. No X display is needed for that.

#include "ShaderErrorFrame.h"

#include <algorithm>
#include <cstdlib>

namespace
{

using plugintest::Pixel;

class ErrorOverlay : public plugintest::ShaderErrorFrame, public testing::WithParamInterface<unsigned>
{
protected:
    static void SetUpTestSuite()
    {
        unsetenv("DISPLAY");
        plugintest::ShaderErrorFrame::SetUpTestSuite();
    }
};

TEST_P(ErrorOverlay, ShowsTheErrorsAtTheTopLeft)
{
    unsigned const width = 240, height = 120;
    std::vector<Pixel> const frame = RenderFrame(width, height, GetParam());
    ASSERT_EQ(frame.size(), std::size_t(width) * height);

    unsigned firstRow = height, lastRow = 0, firstColumn = width;
    std::size_t white = 0;
    for (unsigned y = 0; y < height; ++y)
    {
        for (unsigned x = 0; x < width; ++x)
        {
            Pixel const& p = frame[y * width + x];
            EXPECT_FALSE(IsRed(p)) << "draw() ran at " << x << "," << y;
            if (IsWhite(p))
            {
                ++white;
                firstRow = std::min(firstRow, y);
                lastRow = std::max(lastRow, y);
                firstColumn = std::min(firstColumn, x);
            }
            else
            {
                ASSERT_TRUE(p.a == 0 && p.r == 0 && p.g == 0 && p.b == 0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(white, 50u);
    // The first line, "Shader "broken"", has the top row of the frame's 120 / 16 = 7 rows: its
    // baseline 4 + 16 * 6 up from the bottom, and capitals seven pixels tall above it. Rows start
    // one pixel right of the margin of 4.
    EXPECT_EQ(firstRow, height - (4 + 16 * 6 + 7));
    EXPECT_EQ(firstColumn, 5u);
    EXPECT_GT(lastRow, firstRow + 16) << "the error text has more than one line";
    EXPECT_NE(GetPlugin(0).getErrorText().find("Shader \"broken\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(, ErrorOverlay, testing::Values(8u, 32u),
                         [](testing::TestParamInfo<unsigned> const& info)
                         { return std::to_string(info.param) + "Bits"; });

} // namespace
