#include "imagelib/Palettes.h"
#include "imagelib/Surface.h"
#include "tests/scripting/ScriptTest.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

struct Colour
{
    float r, g, b;
};

class SurfaceNativesTest : public ScriptTest
{
protected:
    // A target's pixels as floats in memory order (alpha, red, green, blue), whatever its depth.
    std::vector<float> ReadTarget(uint32_t id)
    {
        RenderTarget& target = Resources().GetResource<RenderTarget>(id);
        EXPECT_TRUE(target.isUsable());
        size_t const count = size_t(target.m_Width) * target.m_Height * 4;
        std::vector<float> values(count, -1.0f);
        if (void const* mapped = target.grabBegin())
        {
            for (size_t i = 0; i < count; ++i)
            {
                if (target.m_Bpc == 8)
                    values[i] = static_cast<uint8_t const*>(mapped)[i] / 255.0f;
                else if (target.m_Bpc == 16)
                    values[i] = static_cast<uint16_t const*>(mapped)[i] / 65535.0f;
                else
                    values[i] = static_cast<float const*>(mapped)[i];
            }
        }
        target.grabEnd(nullptr);
        return values;
    }

    Surface& SurfaceOf(std::string const& expression)
    {
        return Resources().GetResource<Surface>(Id(expression));
    }

    // Quantises a 16 x 8 ramp of colours and alphas with the given call on "s", copies it back and
    // checks every pixel read from the GPU: a colour within tolerance of one of the allowed ones,
    // and the alpha it had. Answers how many of the allowed colours occur.
    size_t QuantiseRamp(uint32_t bpc, std::string const& quantise, std::vector<Colour> const& allowed, float tolerance)
    {
        Run("var ramp = QX_initShader('ramp', 'void main() { vec2 p = gl_TexCoord[0].st;"
            " gl_FragColor = vec4(p.x, p.y, 1.0 - p.x * p.y, 0.2 + 0.8 * p.y); }');"
            "var rt = QX_initRenderTarget(16, 8, " +
            std::to_string(bpc) +
            "); QX_renderShader(ramp, rt);"
            "var out = QX_initRenderTarget(16, 8, " +
            std::to_string(bpc) + ");");
        std::vector<float> const before = ReadTarget(Id("rt"));
        EXPECT_EQ(Json("(s = QX_textureToSurface(rt), " + quantise + ")"), "true") << quantise;
        EXPECT_EQ(Json("QX_surfaceCopyTo(s, out, false)"), "true");
        std::vector<float> const after = ReadTarget(Id("out"));
        EXPECT_EQ(after.size(), before.size());
        std::set<size_t> used;
        for (size_t p = 0; p + 3 < after.size() && p + 3 < before.size(); p += 4)
        {
            EXPECT_NEAR(after[p], before[p], tolerance) << bpc << " pixel " << p / 4;
            if (bpc != 16)
            {
                EXPECT_EQ(after[p], before[p]) << bpc << " pixel " << p / 4;
            }
            size_t match = allowed.size();
            for (size_t c = 0; c < allowed.size(); ++c)
                if (std::fabs(after[p + 1] - allowed[c].r) <= tolerance &&
                    std::fabs(after[p + 2] - allowed[c].g) <= tolerance &&
                    std::fabs(after[p + 3] - allowed[c].b) <= tolerance)
                    match = c;
            EXPECT_LT(match, allowed.size())
                << bpc << " pixel " << p / 4 << ": " << after[p + 1] << ", " << after[p + 2] << ", " << after[p + 3];
            used.insert(match);
        }
        Run("QX_release(rt); QX_release(out); QX_release(s);");
        return used.size();
    }
};

// What a palette colour becomes on its way to a target of the given depth: 8 bits round it to a
// byte, 16 bits truncate it to the host's range (1.0 as the host's white, 32768), which the
// upload widens for GL.
std::vector<Colour> AsStored(std::vector<Colour> const& colours, uint32_t bpc)
{
    std::vector<Colour> stored;
    for (Colour const& c : colours)
    {
        if (bpc == 8)
        {
            ImageLib::Pixel8 const bytes = ImageLib::ToPixel8(ImageLib::Pixel32(1.0f, c.r, c.g, c.b));
            stored.push_back({bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f});
        }
        else
        {
            stored.push_back(c);
        }
    }
    return stored;
}

float Tolerance(uint32_t bpc)
{
    return bpc == 16 ? 1e-4f : 1e-6f;
}

} // namespace

TEST_F(SurfaceNativesTest, HardwarePaletteWithFloydSteinberg)
{
    // Script colours 14: hardware palette 6, four colours.
    ImageLib::Pixel32 const* entries = ImageLib::GetPalette(ImageLib::PaletteCGA4P1L);
    uint32_t const count = ImageLib::GetPaletteLen(ImageLib::PaletteCGA4P1L);
    ASSERT_EQ(count, 4u);
    std::vector<Colour> palette;
    for (uint32_t i = 0; i < count; ++i)
        palette.push_back({entries[i].Red(), entries[i].Green(), entries[i].Blue()});
    for (uint32_t bpc : {8u, 16u, 32u})
        EXPECT_GE(QuantiseRamp(bpc, "QX_surfaceQuantize(s, false, 14, 3, 0, true, 0)", AsStored(palette, bpc),
                               Tolerance(bpc)),
                  3u)
            << bpc;
}

TEST_F(SurfaceNativesTest, PaletteTakenFromASecondSurface)
{
    std::vector<Colour> const quadrants = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (uint32_t bpc : {8u, 16u, 32u})
    {
        // The palette source has the same depth: four flat quadrants.
        Run("var quads = QX_initShader('quads', 'void main() { vec2 p = gl_TexCoord[0].st;"
            " gl_FragColor = p.x < 0.5 ? (p.y < 0.5 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 0.5))"
            " : (p.y < 0.5 ? vec4(0.0, 0.0, 1.0, 0.0) : vec4(1.0)); }');"
            "var prt = QX_initRenderTarget(8, 8, " +
            std::to_string(bpc) +
            "); QX_renderShader(quads, prt);"
            "var ps = QX_textureToSurface(prt);");
        // colours names a hardware palette and 1 would grey the image: the palette surface wins.
        EXPECT_GE(QuantiseRamp(bpc, "QX_surfaceQuantize(s, false, 9, 1, 0, false, ps)", quadrants, Tolerance(bpc)), 2u)
            << bpc;
        // The palette surface itself is not changed.
        Run("var again = QX_initRenderTarget(8, 8, " + std::to_string(bpc) + "); QX_surfaceCopyTo(ps, again);");
        std::vector<float> const source = ReadTarget(Id("prt"));
        std::vector<float> const copied = ReadTarget(Id("again"));
        ASSERT_EQ(copied.size(), source.size());
        for (size_t i = 0; i < source.size(); ++i)
            EXPECT_NEAR(copied[i], source[i], Tolerance(bpc)) << bpc << " " << i;
        Run("QX_release(prt); QX_release(ps); QX_release(again);");
    }
}

TEST_F(SurfaceNativesTest, BitmapQuantiserWithGrey)
{
    for (uint32_t bpc : {8u, 16u, 32u})
        EXPECT_EQ(QuantiseRamp(bpc, "QX_surfaceQuantize(s, true, 1, 1, 0.5, false, 0)", {{0, 0, 0}, {1, 1, 1}},
                               Tolerance(bpc)),
                  2u)
            << bpc;
}

TEST_F(SurfaceNativesTest, SixteenBitTargetsNarrowTheDriversReadBack)
{
    // Floats a 16-bit target can hold, read into a surface: the driver's own 16-bit read-back,
    // narrowed into the host's range. An odd width leaves values over at the end of each row.
    Run("var rt = QX_initRenderTarget(37, 5, 16);");
    RenderTarget& target = Resources().GetResource<RenderTarget>(Id("rt"));
    std::vector<float> floats(37 * 5 * 4);
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = (float(i * 331 % 65536) + (i % 3 == 0 ? 0.5f : 0.0f)) / 65535.0f;
    floats[3] = std::nanf("");
    floats[4] = -1.0f;
    floats[5] = 2.0f;
    glBindTexture(GL_TEXTURE_2D, target.m_GLName);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 37, 5, GL_RGBA, GL_FLOAT, floats.data());

    std::vector<uint16_t> expected(floats.size());
    if (void const* mapped = target.grabBegin())
        std::memcpy(expected.data(), mapped, expected.size() * 2);
    target.grabEnd(nullptr);
    for (uint16_t& v : expected)
        v = uint16_t((v >> 1) + (v > 32768 ? 1 : 0));

    Run("var s = QX_textureToSurface(rt);");
    Surface const& surface = SurfaceOf("s");
    EXPECT_EQ(surface.m_Bpc, 16u);
    EXPECT_EQ(surface.m_RowBytes, 37 * 8);
    ASSERT_EQ(surface.m_Pixels.size(), expected.size() * 2);
    EXPECT_EQ(std::memcmp(surface.m_Pixels.data(), expected.data(), surface.m_Pixels.size()), 0);
}

TEST_F(SurfaceNativesTest, SurfacesFromTexturesAndLayers)
{
    // A 16-bit layer holds the host's range; its texture keeps the widened copy GL reads, and a
    // surface made from it is back in the host's range (white 32768 is 32768 again).
    Run("var layer = QX_initParam('layer', 4);");
    Texture& layerTexture = Resources().GetResource<Texture>(0x04000001u);
    uint16_t const host[8] = {32768, 16384, 0, 32768, 100, 200, 300, 400};
    layerTexture.grabPixels(host, 2, 1, 16, 16, true, true);
    Run("var fromLayer = QX_textureToSurface(layer);");
    Surface const& surface = SurfaceOf("fromLayer");
    ASSERT_EQ(surface.m_Pixels.size(), 16u);
    EXPECT_EQ(surface.m_Bpc, 16u);
    EXPECT_EQ(std::memcmp(surface.m_Pixels.data(), host, 16), 0);

    // A surface keeps its own copy: releasing or re-uploading the texture leaves it intact.
    uint8_t const teal[4] = {0, 128, 128, 255};
    AddContent("teal.tga", MakeImage(3, 2, teal));
    Run("var image = QX_initTexture('teal.tga'); var a = QX_textureToSurface(image);"
        "var b = QX_textureToSurface(image); QX_release(image);");
    EXPECT_EQ(Json("QX_surfaceQuantize(a, true, 2, 0, 0, false, 0)"), "true");
    Surface const& copy = SurfaceOf("b");
    ASSERT_EQ(copy.m_Pixels.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(copy.m_Pixels.begin(), copy.m_Pixels.begin() + 4),
              std::vector<uint8_t>({0, 128, 128, 255}));
    // Decoded images are red, green, blue, alpha in memory; grey keeps channel 0 and averages the rest.
    Surface const& greyed = SurfaceOf("a");
    EXPECT_EQ(greyed.m_Pixels[0], 0);
    EXPECT_EQ(greyed.m_Pixels[1], greyed.m_Pixels[3]);

    // Round trip through a new texture: the same pixels sampled back into a target.
    Run("var t = QX_surfaceToTexture(b); var rt = QX_initRenderTarget(3, 2, 8);"
        "var show = QX_initShader('show', 'uniform sampler2D image; void main() {"
        " gl_FragColor = texture2D(image, gl_TexCoord[0].st); }');"
        "QX_setShaderParamVal(show, 'image', t); QX_renderShader(show, rt);");
    EXPECT_EQ(Json("QX_getSurfaceDim(t)"), "[3,2,8]");
    std::vector<uint8_t> const shown = ReadTarget8(Id("rt"));
    ASSERT_EQ(shown.size(), 24u);
    // Surfaces go up in host order: a shader hands their memory order through unchanged.
    EXPECT_EQ(std::vector<uint8_t>(shown.begin(), shown.begin() + 4), std::vector<uint8_t>({0, 128, 128, 255}));
}

TEST_F(SurfaceNativesTest, CopyToFlipsAndRefusesWhatItCannotUpload)
{
    Run("var split = QX_initShader('split', 'void main() { gl_FragColor = gl_TexCoord[0].t < 0.5 ?"
        " vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0); }');"
        "var rt = QX_initRenderTarget(2, 2, 8); QX_renderShader(split, rt); var s = QX_textureToSurface(rt);"
        "var out = QX_initRenderTarget(2, 2, 8); var tex = QX_surfaceToTexture(QX_initSurface(1, 1, 8));"
        "var gone = QX_surfaceToTexture(s); QX_release(gone); var empty = QX_initSurface(0, 2, 8); var sized = "
        "QX_initSurface(2, 2, 8);"
        "var shader = split;");
    EXPECT_EQ(Json("QX_surfaceCopyTo(s, out, true)"), "true");
    std::vector<uint8_t> const flipped = ReadTarget8(Id("out"));
    ASSERT_EQ(flipped.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(flipped.begin(), flipped.begin() + 4), std::vector<uint8_t>({255, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(flipped.begin() + 8, flipped.begin() + 12), std::vector<uint8_t>({255, 255, 0, 0}));

    for (char const* call : {"QX_surfaceCopyTo(rt, out)", "QX_surfaceCopyTo(empty, out)",
                             "QX_surfaceCopyTo(sized, out)", "QX_surfaceCopyTo(sized, out, true)",
                             "QX_surfaceCopyTo(s, shader)", "QX_surfaceCopyTo(s, gone)", "QX_surfaceCopyTo(s, s)",
                             "QX_surfaceCopyTo(s, 0)", "QX_surfaceCopyTo(0x06000099, out)", "QX_surfaceCopyTo()"})
        EXPECT_EQ(Json(call), "false") << call;
    EXPECT_EQ(ReadTarget8(Id("out")), flipped) << "nothing was uploaded";
    EXPECT_EQ(Json("QX_surfaceCopyTo(s, tex)"), "true");
    EXPECT_EQ(Json("QX_getSurfaceDim(tex)"), "[2,2,8]");
}

TEST_F(SurfaceNativesTest, KindsAndIdsThatNameNothing)
{
    Run("var rt = QX_initRenderTarget(4, 4, 8); var shader = QX_initShader('s', 'void main() {"
        " gl_FragColor = vec4(1.0); }'); var gone = QX_initRenderTarget(4, 4, 8); QX_release(gone);"
        "var sized = QX_initSurface(1920, 1080, 16); var odd = QX_initSurface(2, 2, 24);"
        "var dead = QX_initSurface(2, 2, 8); QX_release(dead);");
    EXPECT_EQ(Json("QX_textureToSurface(0)"), "0");
    EXPECT_EQ(SurfaceOf("sized").m_RowBytes, 15360);
    EXPECT_EQ(SurfaceOf("sized").GetPixels(), nullptr);

    // Sources that are not there give surfaces of size 0 by 0 without pixels.
    for (char const* source : {"shader", "gone", "0x04000077", "QX_initParam('plain', 1)", "sized"})
    {
        uint32_t const id = Id(std::string("QX_textureToSurface(") + source + ")");
        EXPECT_EQ(id >> 24, 6u) << source;
        Surface const& surface = Resources().GetResource<Surface>(id);
        EXPECT_EQ(surface.m_Width, 0u) << source;
        EXPECT_EQ(surface.GetPixels(), nullptr) << source;
    }

    Run("var s = QX_textureToSurface(rt);");
    for (char const* call :
         {"QX_surfaceQuantize(rt, false, 2, 1, 0, false, 0)", "QX_surfaceQuantize(dead, false, 2, 1, 0, false, 0)",
          "QX_surfaceQuantize(sized, false, 2, 1, 0, false, 0)", "QX_surfaceQuantize(s, false, 2, 1, 0, false, sized)",
          "QX_surfaceQuantize()", "QX_surfaceToTexture(rt)", "QX_surfaceToTexture(0)"})
        EXPECT_EQ(Json(call), "false") << call;
    for (char const* call :
         {"QX_surfaceQuantize(odd, true, 2, 1, 0, false, 0)", "QX_surfaceQuantize(s, true, 7, 3, 0, true, dead)",
          "QX_surfaceQuantize(s, 'yes', '3', {}, 'x', null, rt)"})
        EXPECT_EQ(Json(call), "true") << call;

    // A surface with a size and no pixels still makes a texture of that size.
    EXPECT_EQ(Json("QX_getSurfaceDim(QX_surfaceToTexture(sized))"), "[1920,1080,16]");
    EXPECT_EQ(Json("QX_getSurfaceDim(QX_surfaceToTexture(dead))"), "[0,0,8]");

    // All three arguments are required: the conversion raises a range error and nothing is made.
    Run("var next = QX_initSurface(1, 1, 8); QX_release(next);");
    EXPECT_EQ(Json("QX_initSurface(4, 4)"), "throws");
    EXPECT_EQ(Json("QX_initSurface()"), "throws");
    EXPECT_EQ(Json("QX_initSurface(4, 4, 8) === next"), "true");
}

TEST_F(SurfaceNativesTest, RenderTargetSizesBeyondWhatGLHolds)
{
    // A script cannot make such a target (the driver refuses its storage: a script error), but a
    // target's description can still grow past the driver on an upload without pixels, as a frame
    // of that size would make it; reading it back must not run past what the pack buffer holds.
    // (With a budget that lets the script ask for such a size at all.)
    setenv("QX_SCRIPT_MEMORY", "1e8", 1);
    Host().Release();
    Host().Init();
    unsetenv("QX_SCRIPT_MEMORY");
    EXPECT_EQ(Json("QX_initRenderTarget(70000, 70000, 32)"), "throws");
    Run("var small = QX_initRenderTarget(4, 4, 32); var ss = QX_textureToSurface(small);"
        "var grown = QX_initRenderTarget(4, 4, 32);");
    Resources().GetResource<RenderTarget>(Id("grown")).grabPixels(nullptr, 70000, 70000, 32, 0, true, false);
    Run("var hs = QX_textureToSurface(grown);");
    Surface const& huge = SurfaceOf("hs");
    EXPECT_EQ(huge.m_Width, 70000u);
    EXPECT_EQ(huge.GetPixels(), nullptr);
    EXPECT_EQ(Json("QX_surfaceQuantize(hs, false, 2, 1, 0, false, 0)"), "false");
    EXPECT_EQ(Json("QX_surfaceCopyTo(hs, small)"), "false");
}
