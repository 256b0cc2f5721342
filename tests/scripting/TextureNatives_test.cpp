/*
 * Tests the script natives that create textures, report their size and set their GL sampling
 * parameters. Each test runs script text through the ScriptTest fixture and checks two things: the
 * values the script sees, read back as JSON, and the GL state of the textures behind the ids.
 * Resources must exist before Resources() or ReadTarget8 can resolve their ids. Images come from
 * content that AddContent registers before the script that loads them runs.
 */
#include "scripting/VorpScript.h"
#include "tests/scripting/ScriptTest.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace
{

class TextureNativesTest : public ScriptTest
{
protected:
    // The wrapper appends a call to setup(), so the script must define one; the later scripts use
    // QX_GL without wrapping their own text.
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The prelude brings QX_GL.
        Run(VorpScript("function setup() {}"));
    }

    // Binds the texture to GL_TEXTURE_2D and reads one parameter; the binding stays in place
    // afterwards, and -1 remains if the query writes nothing.
    GLint TextureState(uint32_t glName, GLenum pname)
    {
        GLint value = -1;
        glBindTexture(GL_TEXTURE_2D, glName);
        glGetTexParameteriv(GL_TEXTURE_2D, pname, &value);
        return value;
    }
};

} // namespace

TEST_F(TextureNativesTest, ImagesFromTheContent)
{
    uint8_t const teal[4] = {0, 128, 128, 255};
    AddContent("dots.tga", MakeImage(3, 2, teal));
    AddContent("broken.tga", "not an image at all");
    // The folder in 'images/dots.tga' and the extra second argument still load the content added
    // as dots.tga; a name with no content and bytes that are no image still get ids.
    Run("var none = QX_initTexture(); var dots = QX_initTexture('images/dots.tga', 'unused');"
        "var missing = QX_initTexture('missing.png'); var broken = QX_initTexture('broken.tga');");
    // Ids count up by one per texture from 67108865, while a call with no path answers 0.
    EXPECT_EQ(Json("[none, dots, missing, broken]"), "[0,67108865,67108866,67108867]");
    // The failed loads hold ids but report false where the loaded image reports its width 3 and
    // height 2.
    EXPECT_EQ(Json("[QX_getSurfaceDim(dots), QX_getSurfaceDim(missing), QX_getSurfaceDim(broken)]"),
              "[[3,2,8],false,false]");
    EXPECT_EQ(Json("[QX_setTextureParam(missing, QX_GL.TEXTURE_MIN_FILTER, QX_GL.NEAREST),"
                   " QX_setTextureParam(broken, QX_GL.TEXTURE_MIN_FILTER, QX_GL.NEAREST)]"),
              "[false,false]");

    // Decoded images reach shaders as red, green, blue, alpha; the target holds alpha first.
    Run("var rt = QX_initRenderTarget(2, 2, 8);"
        "var s = QX_initShader('s', 'uniform sampler2D image; void main() {"
        " gl_FragColor = texture2D(image, gl_TexCoord[0].st); }');"
        "QX_setShaderParamVal(s, 'image', dots); QX_renderShader(s, rt);");
    std::vector<uint8_t> const pixels = ReadTarget8(Id("rt"));
    // Teal is R 0, G 128, B 128, A 255, so the first pixel of the target reads 255, 0, 128, 128.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), std::vector<uint8_t>({255, 0, 128, 128}));
}

TEST_F(TextureNativesTest, SamplingStateOfWhatAnIdStandsFor)
{
    Run("var rt = QX_initRenderTarget(4, 4, 8); var layer = QX_initParam('layer', 4);"
        "var s = QX_initShader('s', 'void main() { gl_FragColor = vec4(1.0); }');"
        "var gone = QX_initRenderTarget(2, 2, 8); QX_release(gone);");
    uint32_t const targetName = Resources().GetResource<RenderTarget>(Id("rt")).m_GLName;
    // The layer parameter owns the texture with id 0x04000001, the number the script passes
    // directly below.
    uint32_t const layerName = Resources().GetResource<Texture>(0x04000001u).m_GLName;
    uint32_t const surface = Resources().InitResource<Surface>(2u, 2u, 8u);

    EXPECT_EQ(Json("QX_setTextureParam(rt, QX_GL.TEXTURE_MIN_FILTER, QX_GL.NEAREST)"), "true");
    EXPECT_EQ(TextureState(targetName, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(Json("QX_setTextureParam(layer, QX_GL.TEXTURE_WRAP_S, QX_GL.CLAMP)"), "true");
    EXPECT_EQ(TextureState(layerName, GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(Json("QX_setTextureParam(0x04000001, QX_GL.TEXTURE_WRAP_T, QX_GL.MIRRORED_REPEAT)"), "true");
    EXPECT_EQ(TextureState(layerName, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    EXPECT_EQ(Json("QX_setTextureParam(rt, QX_GL.TEXTURE_SWIZZLE_R, QX_GL.BLUE)"), "true");
    EXPECT_EQ(TextureState(targetName, GL_TEXTURE_SWIZZLE_R), GL_BLUE);

    // The value is an integer: 0.5 arrives as 0.
    Run("QX_setTextureParam(rt, QX_GL.TEXTURE_LOD_BIAS, 2); QX_setTextureParam(rt, QX_GL.TEXTURE_LOD_BIAS, 0.5);");
    EXPECT_EQ(TextureState(targetName, GL_TEXTURE_LOD_BIAS), 0);

    // Each of these answers false: a shader, a released target, 0, a surface made from C++, a
    // parameter of type 1, and 0x05000001.
    for (std::string const& id : {std::string("s"), std::string("gone"), std::string("0"), std::to_string(surface),
                                  std::string("QX_initParam('plain', 1)"), std::string("0x05000001")})
        EXPECT_EQ(Json("QX_setTextureParam(" + id + ", QX_GL.TEXTURE_MIN_FILTER, QX_GL.LINEAR)"), "false") << id;
    // The refused calls left the target's filter at NEAREST.
    EXPECT_EQ(TextureState(targetName, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

TEST_F(TextureNativesTest, NearestSamplingOfARenderTarget)
{
    // A 2 by 1 target, red on the left and blue on the right, sampled a little left of its middle.
    Run("var pair = QX_initRenderTarget(2, 1, 8); var out = QX_initRenderTarget(1, 1, 8);"
        "var split = QX_initShader('split', 'void main() { gl_FragColor = gl_TexCoord[0].s < 0.5 ?"
        " vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 0.0, 1.0, 1.0); }');"
        "var probe = QX_initShader('probe', 'uniform sampler2D image; void main() {"
        " gl_FragColor = texture2D(image, vec2(0.45, 0.5)); }');"
        "QX_renderShader(split, pair);"
        "function sample() { QX_setShaderParamVal(probe, 'image', pair); QX_renderShader(probe, out); }");
    Run("sample();");
    std::vector<uint8_t> const linear = ReadTarget8(Id("out"));
    // 0.45 lies 0.4 of the way from the left texel centre at 0.25 to the right one at 0.75, so
    // linear filtering gives blue near 102; index 3 is blue because alpha comes first.
    EXPECT_GT(linear[3], 50) << "linear filtering mixes in the blue texel";
    // The probe coordinate is constant, so GL uses the magnification filter; with NEAREST only the
    // left texel counts, giving opaque red.
    Run("QX_setTextureParam(pair, QX_GL.TEXTURE_MAG_FILTER, QX_GL.NEAREST); sample();");
    EXPECT_EQ(ReadTarget8(Id("out")), std::vector<uint8_t>({255, 255, 0, 0}));
}
