/*
 * Tests the script natives for render targets. A shader paints the first row of a target red and
 * the rest blue, and known pixels are then read back from the scaled or flipped copies. The
 * refusal tests check that calls with anything but two usable targets return false and copy
 * nothing. The size tests check that only render targets and textures have dimensions, and the
 * sequence tests map the frame target and input slots to the ids the current sequence holds.
 */
#include "tests/scripting/ScriptTest.h"

namespace
{

// Red on the first row of a target, blue on the others (memory order alpha, red, green, blue).
char const* const kSplitShader =
    "var split = QX_initShader('split', 'void main() { gl_FragColor = gl_TexCoord[0].t < 0.25 ? "
    "vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0); }');";

std::vector<uint8_t> const kRed = {255, 255, 0, 0};
std::vector<uint8_t> const kBlue = {255, 0, 0, 255};

// Copies the four bytes of pixel (x, y) from a tightly packed 4-byte-per-pixel buffer, for example
// width 8, x 7, y 1 gives bytes 60 to 63; the caller keeps x and y inside the image.
std::vector<uint8_t> Pixel(std::vector<uint8_t> const& pixels, uint32_t width, uint32_t x, uint32_t y)
{
    auto const at = pixels.begin() + (size_t(y) * width + x) * 4;
    return std::vector<uint8_t>(at, at + 4);
}

} // namespace

using RenderTargetNativesTest = ScriptTest;

TEST_F(RenderTargetNativesTest, BlitScalesWholeTargetsAndFlips)
{
    Run(kSplitShader);
    Run("var a = QX_initRenderTarget(4, 4, 8); var b = QX_initRenderTarget(8, 8, 8);"
        "QX_renderShader(split, a);");
    // Source row 0 of the 4x4 target is the only red one, so scaling to 8x8 makes destination rows
    // 0 and 1 red and rows 2 to 7 blue.
    EXPECT_EQ(Json("QX_blitRenderTarget(a, b)"), "true");
    std::vector<uint8_t> pixels = ReadTarget8(Id("b"));
    ASSERT_EQ(pixels.size(), 8u * 8u * 4u);
    EXPECT_EQ(Pixel(pixels, 8, 0, 0), kRed);
    EXPECT_EQ(Pixel(pixels, 8, 7, 1), kRed) << "one source row covers two destination rows";
    EXPECT_EQ(Pixel(pixels, 8, 3, 2), kBlue);
    EXPECT_EQ(Pixel(pixels, 8, 7, 7), kBlue);

    // With both extra arguments true the expected colours swap top for bottom, so row 0 turns blue
    // and row 7 red.
    EXPECT_EQ(Json("QX_blitRenderTarget(a, b, true, true)"), "true");
    pixels = ReadTarget8(Id("b"));
    EXPECT_EQ(Pixel(pixels, 8, 0, 0), kBlue);
    EXPECT_EQ(Pixel(pixels, 8, 5, 7), kRed);
}

TEST_F(RenderTargetNativesTest, BlitRefusesAnythingButTwoUsableTargets)
{
    Run(kSplitShader);
    // The released target keeps its id in gone, so the blits below try an id whose resource no
    // longer exists.
    Run("var a = QX_initRenderTarget(4, 4, 8); var b = QX_initRenderTarget(4, 4, 8);"
        "var layer = QX_initParam('layer', 4); var layerTexture = 0x04000001;"
        "QX_renderShader(split, a); var gone = QX_initRenderTarget(2, 2, 8); QX_release(gone);");
    ASSERT_EQ(Json("QX_getSurfaceDim(layerTexture)"), "[2,2,8]");
    for (char const* call : {"QX_blitRenderTarget(layerTexture, b)", "QX_blitRenderTarget(a, layerTexture)",
                             "QX_blitRenderTarget(gone, b)", "QX_blitRenderTarget(a, gone)",
                             "QX_blitRenderTarget(0, 0)", "QX_blitRenderTarget()", "QX_blitRenderTarget(a)"})
        EXPECT_EQ(Json(call), "false") << call;
    std::vector<uint8_t> const pixels = ReadTarget8(Id("b"));
    // The target was never drawn into, so an all-zero first pixel shows that no refused call wrote
    // to it.
    EXPECT_EQ(Pixel(pixels, 4, 0, 0), std::vector<uint8_t>(4, 0)) << "nothing was copied into b";
}

TEST_F(RenderTargetNativesTest, SurfaceDimOfTargetsAndTexturesOnly)
{
    // A surface made directly through the resources has an id, but QX_getSurfaceDim must still
    // answer false for it.
    uint32_t const surface = Resources().InitResource<Surface>(2u, 2u, 8u);
    Run("var rt = QX_initRenderTarget(640, 360, 32); var p = QX_initParam('layer', 4);"
        "var tex = 0x04000001; var shader = QX_initShader('s', 'void main() { gl_FragColor = vec4(1.0); }');");
    EXPECT_EQ(Json("[QX_getSurfaceDim(rt), QX_getSurfaceDim(tex)]"), "[[640,360,32],[2,2,8]]");
    // Ids one past a real target or texture name no resource and must be refused like 0, params
    // and shaders.
    for (std::string const& id : {std::to_string(surface), std::string("0"), std::string("p"), std::string("shader"),
                                  std::string("rt + 1"), std::string("tex + 1")})
        EXPECT_EQ(Json("QX_getSurfaceDim(" + id + ")"), "false") << id;
    Run("QX_release(tex);");
    EXPECT_EQ(Json("QX_getSurfaceDim(tex)"), "false");
}

TEST_F(RenderTargetNativesTest, SequenceObjects)
{
    // Before any frame is prepared, the frame target and every input slot answer 0.
    EXPECT_EQ(Json("[QX_getSequenceRT(), QX_getSequenceTexture(), QX_getSequenceTexture(1)]"), "[0,0,0]");
    PrepareFrame(8, 4);
    uint8_t const grey[4] = {255, 128, 128, 128};
    UploadInput(0, 8, 4, grey);
    uint32_t const frameTarget = CurrentSequence().m_RenderTargets[0];
    uint32_t const input = CurrentSequence().m_InputTextures[0];
    ASSERT_NE(frameTarget, 0u);
    ASSERT_NE(input, 0u);
    EXPECT_EQ(Id("QX_getSequenceRT()"), frameTarget);
    // The argument is ignored here, so any value answers the frame target.
    EXPECT_EQ(Id("QX_getSequenceRT(5)"), frameTarget);
    // The slot counts only when it is the one argument.
    struct Case
    {
        char const* call;
        uint32_t id;
    } const cases[] = {
        {"QX_getSequenceTexture()", input},     {"QX_getSequenceTexture(0)", input},
        {"QX_getSequenceTexture(0, 1)", input}, {"QX_getSequenceTexture(1, 1)", input},
        {"QX_getSequenceTexture(1)", 0},        {"QX_getSequenceTexture(2)", 0},
        {"QX_getSequenceTexture(-1)", 0},       {"QX_getSequenceTexture('x')", input},
    };
    // Slot 1 answers 0 until an image is uploaded into it, and slots outside 0 and 1 always answer
    // 0.
    for (Case const& c : cases)
        EXPECT_EQ(Id(c.call), c.id) << c.call;
    UploadInput(1, 8, 4, grey);
    uint32_t const feedback = CurrentSequence().m_InputTextures[1];
    ASSERT_NE(feedback, 0u);
    EXPECT_EQ(Id("QX_getSequenceTexture(1)"), feedback);
    // With two arguments the first no longer picks the slot, so this answers slot 0 even though
    // slot 1 now has a texture.
    EXPECT_EQ(Id("QX_getSequenceTexture(1, 0)"), input);
}
