// Without a display no font can be drawn: the frame stays as the render target was reset, and the
// script's draw() still does not run.

#include "ShaderErrorFrame.h"

#include <cstdlib>

namespace
{

using plugintest::Pixel;

class NoFont : public plugintest::ShaderErrorFrame
{
protected:
    static void SetUpTestSuite()
    {
        unsetenv("DISPLAY");
        plugintest::ShaderErrorFrame::SetUpTestSuite();
    }
};

TEST_F(NoFont, TheFrameIsNeitherWrittenOnNorDrawn)
{
    std::vector<Pixel> const frame = RenderFrame(64, 48, 8);
    ASSERT_EQ(frame.size(), 64u * 48u);
    for (Pixel const& p : frame)
    {
        ASSERT_FALSE(IsWhite(p));
        ASSERT_FALSE(IsRed(p));
    }
    EXPECT_NE(GetPlugin(0).getErrorText().find("Shader \"broken\""), std::string::npos);
}

} // namespace
