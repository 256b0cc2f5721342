// The plug-in object driven directly, as the host glue drives it, over content packed for the test.

#include "TestBundle.h"

#include "engine/Context.h"
#include "engine/RenderTarget.h"
#include "engine/Sequence.h"
#include "engine/Texture.h"
#include "plugin/AEQuorvix2.h"
#include "plugin/InstanceState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// The effect the whole suite drives: two parameters and one shader, a preRender that sets an
// extent only for input widths 1920 and 640, and a draw that copies input slot 0 into the
// instance's target, so a rendered frame should equal its input bytes.
char const* const kScript = R"(
var level, other, copy;
function setup()
{
    level = QX_initParam("Level", QX_Type.FLOAT, "Level");
    other = QX_initParam("Other", QX_Type.LAYER, "Other Layer");
    copy = QX_initShader("copy");
}
function preRender(w, h)
{
    if (w == 1920) QX_setOutputExtent(100, 0);
    if (w == 640) QX_setOutputExtent(320, 200);
}
function draw()
{
    QX_setShaderParamVal(copy, "sInput0", QX_getSequenceTexture(0));
    QX_renderShader(copy, QX_getSequenceRT(), false);
}
)";

// Passes sInput0 through unchanged at each texture coordinate; the render test's byte-for-byte
// compare depends on this.
char const* const kCopyShader = R"(
uniform sampler2D sInput0;
void main() { gl_FragColor = texture2D(sInput0, gl_TexCoord[0].xy); }
)";

// The checks in NumbersAndTextsComeFromTheConfiguration are taken from here: FLAGS 5, one feedback
// frame, and the ABOUT and AGEP_ID texts.
char const* const kConfig = "<MAJOR_VERSION>1</MAJOR_VERSION><MINOR_VERSION>8</MINOR_VERSION>"
                            "<FLAGS>5</FLAGS><ABOUT>About text</ABOUT><AGEP_ID>Agep</AGEP_ID>"
                            "<FEEDBACK>1</FEEDBACK>";

class PluginObject : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Function-local statics pack the bundle and run globalSetup once for the program; any
        // later call of SetUpTestSuite only asserts the stored result.
        static plugintest::TestBundle s_Bundle(
            {{"config.xml", kConfig}, {"fx.js", kScript}, {"copy.frag", kCopyShader}});
        static bool const s_SetUp = []
        {
            unsigned short path[260] = {};
            std::string const folder = s_Bundle.folder();
            std::memcpy(path, folder.c_str(), folder.size() + 1);
            // Any index gives the same plug-in object (see IsOneObject), so 0 is used throughout.
            return GetPlugin(0).globalSetup(nullptr, path);
        }();
        ASSERT_TRUE(s_SetUp);
    }

    // Frees every state newInstance recorded so that sequence slots do not leak into later tests;
    // states made directly with initSequenceData are released by the test that made them.
    void TearDown() override
    {
        for (void* state : m_States)
            plugin().releaseSequenceData(state);
    }

    static IPlugin& plugin()
    {
        return GetPlugin(0);
    }

    void* newInstance()
    {
        m_States.push_back(plugin().initSequenceData());
        return m_States.back();
    }

    // The slot number the instance took, read straight from its InstanceState.
    static uint32_t SequenceOf(void* state)
    {
        return static_cast<InstanceState*>(state)->m_Sequence;
    }

    std::vector<void*> m_States;
};

TEST_F(PluginObject, IsOneObject)
{
    EXPECT_EQ(&GetPlugin(0), &GetPlugin(7));
}

TEST_F(PluginObject, NumbersAndTextsComeFromTheConfiguration)
{
    // The repeated getFlags call expects the same value again.
    EXPECT_EQ(plugin().getVersion(), 0x00000201u);
    EXPECT_EQ(plugin().getFlags(), 5u);
    EXPECT_EQ(plugin().getFlags(), 5u);
    EXPECT_EQ(plugin().getFlags2(), 0u);
    EXPECT_EQ(plugin().getNumFeedbackFrames(), 1u);
    EXPECT_EQ(plugin().getString(PluginString::ABOUT), "About text");
    EXPECT_EQ(plugin().getString(PluginString::AGEP_ID), "Agep");
    // An index with no string behind it gives an empty text rather than failing.
    EXPECT_EQ(plugin().getString(PluginString(9)), "");
    EXPECT_TRUE(plugin().isInputRequested());
    EXPECT_EQ(plugin().getErrorText(), "");
}

TEST_F(PluginObject, TheScriptsParametersAreListed)
{
    // Only the two QX_initParam calls count; the shader made in setup is not a parameter.
    ASSERT_EQ(plugin().getNumParams(), 2u);
    EXPECT_EQ(plugin().getParamDesc(0).m_Name, "Level");
    EXPECT_EQ(plugin().getParamDesc(1).m_Type, uint32_t(Parameter::LAYER));
    // One past the end gives a description whose id is 0, the same object as Parameter::invalid
    // checked further down.
    EXPECT_EQ(plugin().getParamDesc(2).m_Id, 0u);
    EXPECT_EQ(&plugin().getParam(1), &plugin().getParamDesc(1));
}

TEST_F(PluginObject, CompositionPixelAspectIsClamped)
{
    struct Case
    {
        float given;
        float stored;
    };
    // 0, 5 and -2 are replaced by 1, while 4, 0.01 and 0.9090909 are stored as given.
    for (Case c : {Case{0.0f, 1.0f}, Case{5.0f, 1.0f}, Case{4.0f, 4.0f}, Case{0.01f, 0.01f}, Case{-2.0f, 1.0f},
                   Case{0.9090909f, 0.9090909f}})
    {
        plugin().setSequenceData(nullptr);
        plugin().setCompositionSize(1920, 1080, c.given);
        EXPECT_EQ(Context::Current().m_CompPixelAspect, c.stored) << c.given;
        EXPECT_EQ(Context::Current().m_CompWidth, 1920u);
        EXPECT_EQ(Context::Current().m_CompHeight, 1080u);
    }
    // NaN is not replaced: it reaches the context unchanged.
    plugin().setCompositionSize(10, 10, std::nanf(""));
    EXPECT_TRUE(std::isnan(Context::Current().m_CompPixelAspect));
}

TEST_F(PluginObject, PreRenderReportsTheScriptsExtent)
{
    struct Case
    {
        unsigned width, height, outWidth, outHeight;
    };
    unsigned width = 0, height = 0;
    // With no instance set, preRender hands back the size it was given.
    plugin().setSequenceData(nullptr);
    plugin().preRender(1920, 1080, width, height);
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(height, 1080u);

    plugin().setSequenceData(newInstance());
    // For 1920 the script's extent of (100, 0) keeps the height, giving 100 x 1080; 800 matches
    // neither branch of the script, so 800 x 600 passes through.
    for (Case c : {Case{1920, 1080, 100, 1080}, Case{640, 480, 320, 200}, Case{800, 600, 800, 600}})
    {
        plugin().preRender(c.width, c.height, width, height);
        EXPECT_EQ(width, c.outWidth) << c.width;
        EXPECT_EQ(height, c.outHeight) << c.width;
    }
}

TEST_F(PluginObject, InstancesTakeFreedSequenceSlotsAgain)
{
    // Made without newInstance so it can be released in the middle of the test; the next instance
    // must reuse its slot number.
    void* first = plugin().initSequenceData();
    void* second = newInstance();
    uint32_t const firstSequence = SequenceOf(first);
    EXPECT_NE(SequenceOf(second), firstSequence);
    plugin().releaseSequenceData(first);
    EXPECT_EQ(SequenceOf(newInstance()), firstSequence);
    // Releasing a null state is tolerated.
    plugin().releaseSequenceData(nullptr);
}

TEST_F(PluginObject, SetParamStoresValuesButKeepsUploadedLayers)
{
    Parameter::Value value;
    value.x = 0.25f;
    value.y = 2.0f;
    // Without an instance the value is dropped, so x stays off 0.25.
    plugin().setSequenceData(nullptr);
    plugin().setParam(0, value);
    EXPECT_NE(plugin().getParam(0).m_Value.x, 0.25f);

    plugin().setSequenceData(newInstance());
    plugin().setParam(0, value);
    EXPECT_EQ(plugin().getParam(0).m_Value.x, 0.25f);
    EXPECT_EQ(plugin().getParam(0).m_Value.y, 2.0f);

    // A layer: the upload stores the texture's GL name; a non-zero lane only says a layer is set.
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
    ASSERT_TRUE(plugin().lockFrame());
    // Index 1 is the LAYER parameter: a 4 x 4 upload at 8 bits per channel with 16 bytes per row,
    // done between lockFrame and releaseFrame.
    plugin().grabIntoTexture(1, pixels.data(), 4, 4, 8, 16);
    plugin().releaseFrame();
    int32_t const name = plugin().getParam(1).m_Value.GetInt();
    ASSERT_NE(name, 0);
    EXPECT_EQ(uint32_t(name), Context::Current().GetResource<Texture>(plugin().getParam(1).m_TextureId).m_GLName);

    Parameter::Value set;
    set.SetInt(7);
    // Setting 7 on a layer keeps the uploaded name, while an empty value clears it to 0.
    plugin().setParam(1, set);
    EXPECT_EQ(plugin().getParam(1).m_Value.GetInt(), name);
    Parameter::Value none;
    plugin().setParam(1, none);
    EXPECT_EQ(plugin().getParam(1).m_Value.GetInt(), 0);

    // Past the end: nothing to store into.
    plugin().setParam(2, value);
    EXPECT_EQ(Parameter::invalid.m_Id, 0u);
    EXPECT_NE(Parameter::invalid.m_Value.x, 0.25f);
}

TEST_F(PluginObject, InputUploadsGoToTheSlotTheComplementNames)
{
    void* state = newInstance();
    plugin().setSequenceData(state);
    Sequence& sequence = *Context::Current().GetCurrentSequence();
    std::vector<uint8_t> pixels(8 * 2 * 4, 0x40);

    ASSERT_TRUE(plugin().lockFrame());
    // Index -2 names input slot 1 (its complement); null pixels or a row stride of 0 upload
    // nothing, so slot 1 stays empty until the third call.
    plugin().grabIntoTexture(-2, nullptr, 8, 2, 8, 32);
    plugin().grabIntoTexture(-2, pixels.data(), 8, 2, 8, 0);
    EXPECT_EQ(sequence.GetTextureID(1), 0u);
    plugin().grabIntoTexture(-2, pixels.data(), 8, 2, 8, 32);
    plugin().releaseFrame();

    EXPECT_EQ(sequence.GetTextureID(0), 0u);
    ASSERT_NE(sequence.GetTextureID(1), 0u);
    Texture& texture = Context::Current().GetResource<Texture>(sequence.GetTextureID(1));
    EXPECT_EQ(texture.m_Width, 8u);
    EXPECT_EQ(texture.m_Height, 2u);
}

TEST_F(PluginObject, RenderRunsTheScriptsDrawIntoTheInstancesFrame)
{
    // Two instances with different inputs keep their own frames.
    uint32_t const width = 6, height = 3;
    // Different byte patterns (i * 7 and 255 - i, both wrapping at 256) make any mix-up between
    // the two instances' frames show in the compare.
    std::vector<uint8_t> first(width * height * 4), second(width * height * 4);
    for (std::size_t i = 0; i < first.size(); ++i)
    {
        first[i] = uint8_t(i * 7);
        second[i] = uint8_t(255 - i);
    }
    void* a = newInstance();
    void* b = newInstance();

    ASSERT_TRUE(plugin().lockFrame());
    for (auto [state, pixels] : {std::pair{a, &first}, std::pair{b, &second}})
    {
        plugin().setSequenceData(state);
        EXPECT_TRUE(plugin().begin(true));
        plugin().grabIntoTexture(-1, pixels->data(), width, height, 8, width * 4);
        plugin().render(0.5, width, height, 8, 1.0f);
        plugin().end();
    }
    // Both instances render before either is read back, so each read proves the frame survived the
    // other instance's render; m_Time keeps the 0.5 passed to render.
    for (auto [state, pixels] : {std::pair{a, &first}, std::pair{b, &second}})
    {
        plugin().setSequenceData(state);
        void* result = plugin().grabResultBegin();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(std::memcmp(result, pixels->data(), pixels->size()), 0);
        plugin().grabResultEnd(result);
        EXPECT_EQ(Context::Current().GetCurrentSequence()->m_Time, 0.5);
    }
    plugin().releaseFrame();
}

TEST_F(PluginObject, AFrameTargetThatNoLongerHoldsTheFrameReadsBackNothing)
{
    // The frame's target changed after the render (size or depth): the read-back gives nothing
    // rather than the frame's size of rows from a smaller store.
    struct Change
    {
        // Each row renders 16 x 8 at frameBpc, then grabPixels resizes the target to a size or
        // depth that no longer matches, e.g. 16 x 7 at 8 bits or 17 x 8 at 32.
        uint32_t frameBpc, width, height, bpc;
    } const changes[] = {{8, 1, 1, 8}, {32, 1, 1, 8}, {8, 16, 8, 32}, {32, 16, 8, 8}, {8, 16, 7, 8}, {32, 17, 8, 32}};
    void* state = newInstance();
    ASSERT_TRUE(plugin().lockFrame());
    plugin().setSequenceData(state);
    for (Change const& change : changes)
    {
        plugin().render(0.0, 16, 8, change.frameBpc, 1.0f);
        RenderTarget& target = Context::Current().GetCurrentSequence()->GetRenderTarget();
        target.grabPixels(nullptr, change.width, change.height, change.bpc, 0, true, false);
        EXPECT_EQ(plugin().grabResultBegin(), nullptr)
            << change.width << "x" << change.height << "@" << change.bpc << " for a frame at " << change.frameBpc;
        EXPECT_EQ(plugin().grabResultRows(0, 0, 1, 1), nullptr);
    }
    // The next frame resets the target and reads back again.
    plugin().render(0.0, 16, 8, 8, 1.0f);
    void* result = plugin().grabResultBegin();
    EXPECT_NE(result, nullptr);
    if (result)
        plugin().grabResultEnd(result);
    plugin().releaseFrame();
}

TEST_F(PluginObject, InstanceBoundCallsNeedAnInstance)
{
    // With no instance each of these calls has no effect, which the new instance's zero fields
    // below show.
    plugin().setSequenceData(nullptr);
    ASSERT_TRUE(plugin().lockFrame());
    plugin().render(1.0, 4, 4, 8, 1.0f);
    plugin().releaseFrame();
    // Only the first element is 1; the other fifteen are zero.
    float matrix[16] = {1};
    plugin().setCamera(matrix, matrix, 5.0f, 1.0f, 1.0f);
    plugin().setInputOrigin(3, 4);
    plugin().setDownsampleRatio(2.0f, 2.0f);
    plugin().preUIUpdate();

    void* state = newInstance();
    plugin().setSequenceData(state);
    Sequence& sequence = *Context::Current().GetCurrentSequence();
    EXPECT_EQ(sequence.m_InputOriginX, 0);
    EXPECT_EQ(sequence.m_DownsampleX, 0.0f);
    EXPECT_EQ(sequence.m_CameraDistance, 0.0f);
    plugin().setInputOrigin(3, -4);
    plugin().setDownsampleRatio(2.0f, 4.0f);
    plugin().setCamera(matrix, matrix, 5.0f, 1.0f, 1.0f);
    EXPECT_EQ(sequence.m_InputOriginY, -4);
    EXPECT_EQ(sequence.m_DownsampleY, 4.0f);
    EXPECT_EQ(sequence.m_CameraDistance, 5.0f);
    // Flattening a null state gives 0.
    EXPECT_EQ(plugin().flatten(nullptr), 0);
}

} // namespace
