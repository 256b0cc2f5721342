// Before any header that may pull in GL/gl.h, so that the entry points get declared.
#define GL_GLEXT_PROTOTYPES
#include "engine/Context.h"
#include "engine/RenderTarget.h"
#include "engine/Shader.h"
#include "engine/Texture.h"
#include "tests/engine/GlTestContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <limits>
#include <vector>

namespace
{

class ShaderRenderTest : public GlTest
{
protected:
    void SetUp() override
    {
        // Context::Current is initialised before each test and released after it, so each test
        // starts from a fresh context.
        Context::Current().Init();
    }
    void TearDown() override
    {
        Context::Current().Release();
    }

    Shader& MakeShader(char const* source)
    {
        uint32_t const id = Context::Current().InitResource<Shader>("test", source);
        Shader& shader = Context::Current().GetResource<Shader>(id);
        // Fails the test, without stopping it, if building the shader left error text.
        EXPECT_EQ(shader.m_Error, "");
        return shader;
    }

    RenderTarget& MakeTarget(uint32_t width, uint32_t height, uint32_t bpc)
    {
        uint32_t const id = Context::Current().InitResource<RenderTarget>(width, height, bpc);
        return Context::Current().GetResource<RenderTarget>(id);
    }

    // A host frame: channels in memory order, rows packed.
    Texture& Upload(void const* pixels, uint32_t width, uint32_t height, uint32_t bpc)
    {
        uint32_t const id = Context::Current().InitResource<Texture>(width, height, bpc);
        Texture& texture = Context::Current().GetResource<Texture>(id);
        texture.grabPixels(pixels, width, height, bpc, 0, true, true);
        return texture;
    }

    template <typename T>
    std::vector<T> ReadBack(RenderTarget& target)
    {
        // grabEnd runs even when grabBegin mapped nothing, and the vector then stays zero-filled.
        // T must match bpc (uint8_t for 8, float for 32), because width × height × 4 elements of T
        // are copied.
        void* pixels = target.grabBegin();
        std::vector<T> values(size_t(target.m_Width) * target.m_Height * 4);
        if (pixels != nullptr)
            std::memcpy(values.data(), pixels, values.size() * sizeof(T));
        target.grabEnd(pixels);
        return values;
    }

    static void Draw(Shader& shader, RenderTarget& target, bool flip)
    {
        // set(nullptr) binds the target with its whole size as the viewport; begin must succeed
        // before render and end.
        target.set(nullptr);
        ASSERT_TRUE(shader.begin());
        shader.render(flip);
        shader.end();
    }

    static void SetSampler(Shader& shader, char const* name, uint32_t glName)
    {
        // The sampler record holds a GL texture name as an int; after a render it reads 0 again,
        // as the sampler test checks.
        shader.getParameterInfo(name).m_Value.SetInt(int32_t(glName));
    }
};

TEST_F(ShaderRenderTest, WrittenColourLandsAlphaFirstInMemory)
{
    // Writes (1, 0, 0.2, 0.6) as RGBA, which is 255, 0, 51 and 153 in bytes.
    Shader& shader = MakeShader("void main() { gl_FragColor = vec4(1.0, 0.0, 51.0 / 255.0, 153.0 / 255.0); }");
    RenderTarget& target = MakeTarget(3, 2, 8);
    Draw(shader, target, false);

    std::vector<uint8_t> const pixels = ReadBack<uint8_t>(target);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        SCOPED_TRACE(i / 4);
        // Memory holds alpha first, then red, green and blue: 153, 255, 0, 51.
        EXPECT_EQ(pixels[i + 0], 153); // alpha
        EXPECT_EQ(pixels[i + 1], 255); // red
        EXPECT_EQ(pixels[i + 2], 0);   // green
        EXPECT_EQ(pixels[i + 3], 51);  // blue
    }
}

// A shader shared with other tools picks its channel order by QUORVIX, before an #extension that a
// feature test guards: the engine's branch must be the one compiled, whatever ends the lines.
TEST_F(ShaderRenderTest, ChannelOrderSwitchBeforeAGuardedExtensionTakesTheEnginesBranch)
{
    std::string const source =
        "#version 120\n#ifdef QUORVIX\n#define ORDER(c) (c)\n#else\n#define ORDER(c) (c).bgra\n"
        "#endif\n#ifdef GL_ARB_shader_texture_lod\n#extension GL_ARB_shader_texture_lod : enable\n"
        "#endif\nuniform sampler2D frame;\n"
        "void main() { gl_FragColor = ORDER(texture2D(frame, gl_TexCoord[0].xy)); }\n";
    uint8_t const bytes[] = {10, 20, 30, 40, 50, 60, 70, 80};
    // Every newline of the source is replaced, in turn, by one of four line endings, including a
    // bare CR and the pair LF CR.
    for (char const* end : {"\n", "\r", "\r\n", "\n\r"})
    {
        std::string text;
        for (char c : source)
            text += c == '\n' ? std::string(end) : std::string(1, c);
        SCOPED_TRACE(text);
        Shader& shader = MakeShader(text.c_str());
        Texture& frame = Upload(bytes, 2, 1, 8);
        RenderTarget& target = MakeTarget(2, 1, 8);
        SetSampler(shader, "frame", frame.m_GLName);
        Draw(shader, target, false);
        // The bytes come back in their own order, which shows the branch where ORDER leaves the
        // texel unchanged was compiled; the other branch's .bgra would reorder them.
        EXPECT_EQ(ReadBack<uint8_t>(target), std::vector<uint8_t>(std::begin(bytes), std::end(bytes)));
    }
}

TEST_F(ShaderRenderTest, SampledHostFrameComesBackUnchanged)
{
    Shader& shader = MakeShader("uniform sampler2D frame;\n"
                                "void main() { gl_FragColor = texture2D(frame, gl_TexCoord[0].xy); }");
    uint32_t const width = 4;
    uint32_t const height = 3;

    std::vector<uint8_t> bytes(width * height * 4);
    // i × 5 + 7 peaks at 47 × 5 + 7 = 242, which still fits in a byte.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 5 + 7);
    // The floats run from -1 to 4.875, outside [0, 1], so the 32-bit path must neither clamp nor
    // normalise.
    std::vector<float> floats(width * height * 4);
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = float(i) * 0.125f - 1.0f;

    for (bool flip : {false, true})
    {
        SCOPED_TRACE(flip ? "flipped" : "not flipped");
        // Without flip the first row of the frame is the first row of the target; with flip rows mirror.
        auto row = [&](uint32_t r) { return flip ? height - 1 - r : r; };

        Texture& frame8 = Upload(bytes.data(), width, height, 8);
        RenderTarget& target8 = MakeTarget(width, height, 8);
        SetSampler(shader, "frame", frame8.m_GLName);
        Draw(shader, target8, flip);
        std::vector<uint8_t> const out8 = ReadBack<uint8_t>(target8);
        // For height 3, flipped, target row 0 holds frame row 2, through row().
        for (uint32_t r = 0; r < height; ++r)
            for (uint32_t i = 0; i < width * 4; ++i)
                EXPECT_EQ(out8[r * width * 4 + i], bytes[row(r) * width * 4 + i]) << "row " << r << " byte " << i;

        Texture& frame32 = Upload(floats.data(), width, height, 32);
        RenderTarget& target32 = MakeTarget(width, height, 32);
        SetSampler(shader, "frame", frame32.m_GLName);
        Draw(shader, target32, flip);
        std::vector<float> const out32 = ReadBack<float>(target32);
        for (uint32_t r = 0; r < height; ++r)
            for (uint32_t i = 0; i < width * 4; ++i)
                EXPECT_NEAR(out32[r * width * 4 + i], floats[row(r) * width * 4 + i], 1e-5)
                    << "row " << r << " lane " << i;
    }
}

// Output lanes as they land in memory for a colour the shader writes as (x, y, z, w).
std::vector<float> Stored(float x, float y, float z, float w)
{
    // Alpha-first memory order puts the shader's w in lane 0.
    return {w, x, y, z};
}

std::vector<float> Pixel(std::vector<float> const& pixels, size_t index)
{
    // Returns the four lanes of pixel index from a flat float read-back.
    return std::vector<float>(pixels.begin() + long(index * 4), pixels.begin() + long(index * 4 + 4));
}

TEST_F(ShaderRenderTest, SamplersTakeUnitsInUniformOrderWithTheirSizes)
{
    // Pixel 0 and 1 show the two samplers' texels, pixels 2 to 5 the per-unit size uniforms.
    Shader& shader = MakeShader(R"(
uniform sampler2D first; uniform sampler2D second;
uniform vec4 s_Texture0Params; uniform vec4 Texture0Params; uniform vec4 s_Texture1Params; uniform vec4 Texture1Params;
void main() {
    float x = gl_TexCoord[0].x * 6.0;
    if (x < 1.0) gl_FragColor = texture2D(first, vec2(0.5));
    else if (x < 2.0) gl_FragColor = texture2D(second, vec2(0.5));
    else if (x < 3.0) gl_FragColor = s_Texture0Params;
    else if (x < 4.0) gl_FragColor = Texture0Params;
    else if (x < 5.0) gl_FragColor = s_Texture1Params;
    else gl_FragColor = Texture1Params;
}
)");
    // getParamLocation returns the index of a record in m_Uniforms; comparing the two indices
    // below finds the unit order.
    int32_t const firstRecord = shader.getParamLocation("first");
    int32_t const secondRecord = shader.getParamLocation("second");
    ASSERT_GE(firstRecord, 0);
    ASSERT_GE(secondRecord, 0);
    // The s_-prefixed size uniform is flagged Hidden, while the unprefixed one has no flags.
    EXPECT_EQ(shader.getParameterInfo("s_Texture0Params").m_Flags, uint32_t(Parameter::Hidden));
    EXPECT_EQ(shader.getParameterInfo("Texture0Params").m_Flags, 0u);

    // Constant textures in memory order; a texel (m0, m1, m2, m3) reaches memory unchanged.
    std::vector<float> const a = {0.25f, 0.5f, 0.75f, 1.0f};
    std::vector<float> const b = {4.0f, 3.0f, 2.0f, 1.0f};
    std::vector<float> texelsA, texelsB;
    // Texture A is 2 × 1 and texture B is 4 × 8, so their size uniforms differ.
    for (int i = 0; i < 2 * 1; ++i)
        texelsA.insert(texelsA.end(), a.begin(), a.end());
    for (int i = 0; i < 4 * 8; ++i)
        texelsB.insert(texelsB.end(), b.begin(), b.end());
    Texture& textureA = Upload(texelsA.data(), 2, 1, 32);
    Texture& textureB = Upload(texelsB.data(), 4, 8, 32);

    RenderTarget& target = MakeTarget(6, 1, 32);
    SetSampler(shader, "first", textureA.m_GLName);
    SetSampler(shader, "second", textureB.m_GLName);
    Draw(shader, target, false);

    // Units follow the records' order, which is the program's active-uniform order.
    bool const firstIsUnitZero = firstRecord < secondRecord;
    // The size uniforms hold width, height, 1 / width and 1 / height: (2, 1, 0.5, 1) for A and (4,
    // 8, 0.25, 0.125) for B.
    std::vector<float> const unit0 = firstIsUnitZero ? Stored(2, 1, 0.5f, 1) : Stored(4, 8, 0.25f, 0.125f);
    std::vector<float> const unit1 = firstIsUnitZero ? Stored(4, 8, 0.25f, 0.125f) : Stored(2, 1, 0.5f, 1);

    std::vector<float> const pixels = ReadBack<float>(target);
    // Texels sampled at a centre come back unchanged, in their memory order.
    EXPECT_EQ(Pixel(pixels, 0), a);
    EXPECT_EQ(Pixel(pixels, 1), b);
    EXPECT_EQ(Pixel(pixels, 2), unit0);
    EXPECT_EQ(Pixel(pixels, 3), unit0);
    EXPECT_EQ(Pixel(pixels, 4), unit1);
    EXPECT_EQ(Pixel(pixels, 5), unit1);

    GLint unit = -1;
    glGetUniformiv(shader.m_Program, shader.m_Uniforms[size_t(firstRecord)].m_Location, &unit);
    EXPECT_EQ(unit, firstIsUnitZero ? 0 : 1);

    // The samplers were handed back: a second draw after the same begin binds no texture, on the next units.
    EXPECT_EQ(shader.getParameterInfo("first").m_Value.GetInt(), 0);
    EXPECT_EQ(shader.getParameterInfo("second").m_Value.GetInt(), 0);
    // Units count on from begin. After two samplers the counter is 2; a second render takes units
    // 2 and 3 and leaves the counter at 4.
    EXPECT_EQ(shader.m_TextureUnit, 2);
    shader.render(false);
    EXPECT_EQ(shader.m_TextureUnit, 4);
    glGetUniformiv(shader.m_Program, shader.m_Uniforms[size_t(firstRecord)].m_Location, &unit);
    EXPECT_EQ(unit, firstIsUnitZero ? 2 : 3);
}

TEST_F(ShaderRenderTest, SamplerWithoutTextureReportsZeroSize)
{
    Shader& shader = MakeShader(
        "uniform sampler2D frame; uniform vec4 Texture0Params;\n"
        "void main() { gl_FragColor = gl_TexCoord[0].x < 2.0 ? Texture0Params : texture2D(frame, vec2(0.5)); }");
    // gl_TexCoord[0].x stays below 2.0 across the target, so the pixel always shows
    // Texture0Params.
    ASSERT_GE(shader.getParamLocation("frame"), 0);
    RenderTarget& target = MakeTarget(1, 1, 32);
    Draw(shader, target, false);
    float const inf = std::numeric_limits<float>::infinity();
    // With no texture the size is 0 × 0, and its reciprocals are infinite.
    EXPECT_EQ(ReadBack<float>(target), Stored(0, 0, inf, inf));
}

TEST_F(ShaderRenderTest, CameraUniformsReceiveTheCameraOrKeepTheirValues)
{
    // Pixel 0: CameraParams, 1: the focal distance, 2: column 3 of CameraMatrix, 3: column 1 of ViewMatrix.
    Shader& shader = MakeShader(R"(
uniform mat4 CameraMatrix; uniform mat4 ViewMatrix; uniform vec4 CameraParams; uniform float CameraFocalDist;
void main() {
    float x = gl_TexCoord[0].x * 4.0;
    if (x < 1.0) gl_FragColor = CameraParams;
    else if (x < 2.0) gl_FragColor = vec4(CameraFocalDist);
    else if (x < 3.0) gl_FragColor = CameraMatrix[3];
    else gl_FragColor = ViewMatrix[1];
}
)");
    // The matrix uniforms get type UNKNOWN, while CameraParams is typed COLOR.
    EXPECT_EQ(shader.getParameterInfo("CameraMatrix").m_Type, Parameter::UNKNOWN);
    EXPECT_EQ(shader.getParameterInfo("CameraParams").m_Type, Parameter::COLOR);
    RenderTarget& target = MakeTarget(4, 1, 32);

    float camera[16];
    float view[16];
    for (int i = 0; i < 16; ++i)
    {
        camera[i] = float(i + 1);
        view[i] = -float(i + 1);
    }
    // Each field of view is 2 atan(size / (2 × distance)); for 640 wide at 800 that is 2
    // atan(0.4).
    float const fovX = 2.0f * std::atan(640.0f / (2.0f * 800.0f));
    float const fovY = 2.0f * std::atan(360.0f / (2.0f * 800.0f));
    std::vector<float> const params = Stored(640, 360, fovX, fovY);
    std::vector<float> const focal = Stored(800, 800, 800, 800);
    // The matrices are column-major, so column 3 of camera is elements 12 to 15 (values 13 to 16)
    // and column 1 of view is elements 4 to 7 (values -5 to -8).
    std::vector<float> const cameraColumn = Stored(13, 14, 15, 16);
    std::vector<float> const viewColumn = Stored(-5, -6, -7, -8);

    target.set(nullptr);
    ASSERT_TRUE(shader.begin());
    shader.applyCamera(camera, view, 800.0f, 640.0f, 360.0f);
    shader.render(false);
    std::vector<float> pixels = ReadBack<float>(target);
    EXPECT_EQ(Pixel(pixels, 0), params);
    EXPECT_EQ(Pixel(pixels, 1), focal);
    EXPECT_EQ(Pixel(pixels, 2), cameraColumn);
    EXPECT_EQ(Pixel(pixels, 3), viewColumn);

    // No camera this frame: nothing is applied and every camera uniform keeps its value.
    target.set(nullptr);
    ASSERT_TRUE(shader.begin());
    // Nothing is applied this time, so the program's uniforms keep their last values across begin.
    shader.render(false);
    pixels = ReadBack<float>(target);
    EXPECT_EQ(Pixel(pixels, 0), params);
    EXPECT_EQ(Pixel(pixels, 1), focal);
    EXPECT_EQ(Pixel(pixels, 2), cameraColumn);
    EXPECT_EQ(Pixel(pixels, 3), viewColumn);

    // Null matrices leave the matrices alone; a distance of 0 widens both fields of view to pi.
    target.set(nullptr);
    ASSERT_TRUE(shader.begin());
    shader.applyCamera(nullptr, nullptr, 0.0f, 2.0f, 3.0f);
    shader.render(false);
    pixels = ReadBack<float>(target);
    // With distance 0, 2 / (2 × 0) is infinite, and 2 atan(infinity) is pi, so both fields of view
    // become pi.
    float const pi = 2.0f * std::atan(std::numeric_limits<float>::infinity());
    EXPECT_EQ(Pixel(pixels, 0), Stored(2, 3, pi, pi));
    // The focal distance 0 fills every lane.
    EXPECT_EQ(Pixel(pixels, 1), Stored(0, 0, 0, 0));
    EXPECT_EQ(Pixel(pixels, 2), cameraColumn);
    EXPECT_EQ(Pixel(pixels, 3), viewColumn);
}

TEST_F(ShaderRenderTest, RecordValuesReachTheirUniforms)
{
    // A float parameter of the script lends FLOAT to "level"; records are sent on every draw.
    Context::Current().InitResource<Parameter>("level", uint32_t(Parameter::FLOAT), "Level");
    // The script's Parameter named "level" lends its FLOAT type to the uniform of the same name.
    Shader& shader = MakeShader(R"(
uniform float level; uniform vec2 p2; uniform vec3 p3; uniform vec4 c; uniform bool on; uniform int choice;
void main() {
    float x = gl_TexCoord[0].x * 3.0;
    if (x < 1.0) gl_FragColor = vec4(level, p2, on ? 1.0 : -1.0);
    else if (x < 2.0) gl_FragColor = vec4(p3, float(choice));
    else gl_FragColor = c;
}
)");
    auto set = [&](char const* name, float x, float y, float z, float w)
    {
        Parameter::Value& v = shader.getParameterInfo(name).m_Value;
        v.x = x;
        v.y = y;
        v.z = z;
        v.w = w;
    };
    set("level", 0.5f, 0, 0, 0);
    set("p2", 1, 2, 0, 0);
    set("p3", 3, 4, 5, 0);
    set("c", 6, 7, 8, 9);
    // The bool and int uniforms are set through SetInt; on = 1 reads as true, which makes lane w
    // 1.0.
    shader.getParameterInfo("on").m_Value.SetInt(1);
    shader.getParameterInfo("choice").m_Value.SetInt(7);
    RenderTarget& target = MakeTarget(3, 1, 32);
    Draw(shader, target, false);

    std::vector<float> const pixels = ReadBack<float>(target);
    EXPECT_EQ(Pixel(pixels, 0), Stored(0.5f, 1, 2, 1));
    EXPECT_EQ(Pixel(pixels, 1), Stored(3, 4, 5, 7));
    EXPECT_EQ(Pixel(pixels, 2), Stored(6, 7, 8, 9));
}

TEST_F(ShaderRenderTest, CubeLookupReadsTheEquirectangularPanorama)
{
    // u = (atan(x, z) + pi) / 2pi and v = acos(y) / pi put this direction on the centre of texel (0, 0).
    Shader& shader =
        MakeShader("uniform samplerCube sky;\n"
                   "void main() { gl_FragColor = textureCube(sky, vec3(-0.70710678, 0.70710678, -0.70710678)); }");
    // A samplerCube uniform is typed LAYER.
    ASSERT_EQ(shader.getParameterInfo("sky").m_Type, Parameter::LAYER);

    // The panorama is 4 × 2. atan(-0.707, -0.707) = -3pi/4 gives u = 1/8, the centre of column 0
    // of 4; acos(0.707) = pi/4 gives v = 1/4, the centre of row 0 of 2.
    std::vector<uint8_t> panorama(4 * 2 * 4);
    // 200 - i × 6 stays positive: it reaches 14 at i = 31.
    for (size_t i = 0; i < panorama.size(); ++i)
        panorama[i] = uint8_t(200 - i * 6);
    Texture& texture = Upload(panorama.data(), 4, 2, 8);
    RenderTarget& target = MakeTarget(1, 1, 8);
    SetSampler(shader, "sky", texture.m_GLName);
    Draw(shader, target, false);

    EXPECT_EQ(ReadBack<uint8_t>(target), std::vector<uint8_t>(panorama.begin(), panorama.begin() + 4));
}

} // namespace
