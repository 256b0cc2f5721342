// Fed-back frames through the built bundle: the host renders the effect's own layer at earlier
// times by calling the module again from inside the frame that asks, and the chain of frames the
// effect builds that way is compared with the same chain worked out by hand. Also the limits of the
// road (frame 0, deep chains, time steps that name no earlier frame, host failures, Premiere Pro),
// the purge button, and the composition camera reaching a shader.

#include "EffectScenario.h"
#include "ScenarioBundle.h"

#include "host/Host.h"
#include "plugin/SequenceData.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::Rgba;
using host::World;

constexpr int kSide = 8;
constexpr float kCount = 0.125f;

// Red counts the frames of the chain (the previous frame's red plus one step); green mixes the
// input half and half with the previous frame's; blue and alpha are the input's.
char const* const kChainScript = R"(
var chain;
function setup() { chain = QX_initShader("chain"); }
function draw()
{
    QX_setShaderParamVal(chain, "sInput0", QX_getSequenceTexture(0));
    QX_setShaderParamVal(chain, "sPrevious", QX_getSequenceTexture(1));
    QX_renderShader(chain, QX_getSequenceRT(), false);
}
)";

char const* const kChainShader = R"(
uniform sampler2D sInput0;
uniform sampler2D sPrevious;
void main()
{
    vec4 now = texture2D(sInput0, gl_TexCoord[0].xy);
    vec4 before = texture2D(sPrevious, gl_TexCoord[0].xy);
    gl_FragColor = vec4(before.r + 0.125, 0.5 * (now.g + before.g), now.b, now.a);
}
)";

std::string FeedbackConfig(int frames, int flags2 = 5120)
{
    return "<MAJOR_VERSION>1</MAJOR_VERSION><MINOR_VERSION>8</MINOR_VERSION><AGEP_ID>Feedback</AGEP_ID>"
           "<FLAGS>33554432</FLAGS><FLAGS2>" +
           std::to_string(flags2) + "</FLAGS2><FEEDBACK>" + std::to_string(frames) + "</FEEDBACK>";
}

e2e::Files ChainEffect(int frames = 1)
{
    return {{"config.xml", FeedbackConfig(frames)}, {"fx.js", kChainScript}, {"chain.frag", kChainShader}};
}

// The input layer's green at frame k: it moves, so a frame that rendered with another frame's
// input shows.
float InputGreen(int k)
{
    return float(k % 5) * 0.25f;
}

std::shared_ptr<World> Flat(Rgba colour)
{
    auto world = std::make_shared<World>(kSide, kSide, 32, PixelOrder::ARGB);
    world->fill(colour);
    return world;
}

// Frame n of the chain, worked out by hand: frame 0's previous frame is its own input.
std::array<float, 4> Chain(int n)
{
    float red = 0.0f;
    float green = InputGreen(0);
    for (int k = 0; k <= n; ++k)
    {
        red += kCount;
        green = 0.5f * (InputGreen(k) + green);
    }
    return {red, green, 0.25f, 1.0f};
}

uint32_t FeedbackDepth(Host& host)
{
    return SequenceData::Of(host.sequenceData())->m_FeedbackDepth;
}

class Effect
{
public:
    Effect(Host::App app, e2e::Files const& files, Host::Road road = Host::Road::Auto) : m_Host(app)
    {
        m_Bundle.setContent(files);
        m_Loaded = m_Host.load(m_Bundle.modulePath());
        m_Host.renderSettings().m_Road = road;
        m_Host.renderSettings().m_Bits = 32;
        m_Host.renderSettings().m_HonourModuleDepths = false;
    }

    // The input layer moves from frame to frame unless the test gives it one of its own.
    bool open(bool movingInput = true)
    {
        if (!m_Loaded || m_Host.open() != PF_Err_NONE)
            return false;
        if (!movingInput)
            return true;
        m_Host.setInput(Flat({0.0f, InputGreen(0), 0.25f, 1.0f}));
        for (int k = 1; k <= 40; ++k)
            m_Host.params().setLayerKey(0, k, 25, Flat({0.0f, InputGreen(k), 0.25f, 1.0f}));
        return true;
    }

    Host& host()
    {
        return m_Host;
    }

    // Renders the frame at time n / 25 and gives back the colour of its centre pixel.
    PF_Err render(int n, std::array<float, 4>& colour)
    {
        m_Host.inData().current_time = n;
        Frame frame;
        PF_Err const err = m_Host.renderFrame(frame);
        colour = CentreColour(frame);
        return err;
    }

    // The same from another thread, which can only get in when this one left no lock behind.
    PF_Err renderFromAnotherThread(int n, std::array<float, 4>& colour)
    {
        m_Host.inData().current_time = n;
        Frame frame;
        PF_Err const err = e2e::RenderFromAnotherThread(m_Host, frame);
        colour = CentreColour(frame);
        return err;
    }

    // Nothing of the layer render road is left open, and no round left its count behind.
    void expectAllGivenBack()
    {
        EXPECT_EQ(m_Host.suites().outstanding(), 0);
        EXPECT_EQ(m_Host.suites().badReleases(), 0);
        EXPECT_EQ(m_Host.openRenderOptions(), 0);
        EXPECT_EQ(m_Host.openLayerFrames(), 0);
        EXPECT_EQ(m_Host.openParamCheckouts(), 0);
        EXPECT_EQ(FeedbackDepth(m_Host), 0u);
        EXPECT_EQ(m_Host.escapedExceptions(), 0);
    }

private:
    // The output's own size decides where its centre is: the camera tests render a 16x2 layer.
    static std::array<float, 4> CentreColour(Frame const& frame)
    {
        World const& output = frame.m_Output;
        return output.empty() ? std::array<float, 4>{}
                              : e2e::ShaderColour(output, output.width() / 2, output.height() / 2);
    }

    e2e::ScenarioBundle m_Bundle;
    Host m_Host;
    bool m_Loaded = false;
};

void ExpectColour(std::array<float, 4> const& actual, std::array<float, 4> const& expected, char const* what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], expected[c], 1e-5f) << what << " channel " << c;
}

std::vector<A_long> Times(std::vector<Host::LayerRender> const& renders, bool cached)
{
    std::vector<A_long> times;
    for (Host::LayerRender const& r : renders)
        if (r.m_Cached == cached)
            times.push_back(r.m_Time.value);
    return times;
}

struct AfterEffectsRoad
{
    Host::Road m_Road;
    char const* m_Name;
};

class FeedbackChain : public testing::TestWithParam<AfterEffectsRoad>
{
protected:
    void SetUp() override
    {
        m_Effect = std::make_unique<Effect>(Host::App::AfterEffects, ChainEffect(), GetParam().m_Road);
        ASSERT_TRUE(m_Effect->open());
    }
    Host& host()
    {
        return m_Effect->host();
    }

    std::unique_ptr<Effect> m_Effect;
};

TEST_P(FeedbackChain, FrameFiveIsTheChainWorkedOutByHand)
{
    std::array<float, 4> colour{};
    ASSERT_EQ(m_Effect->render(5, colour), PF_Err_NONE);
    ExpectColour(colour, Chain(5), "frame 5");
    // Each level asked for the frame before its own, down to frame 0, which needs none.
    std::vector<Host::LayerRender> const& renders = host().layerRenders();
    ASSERT_EQ(renders.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(renders[i].m_Time.value, 4 - i);
        EXPECT_EQ(renders[i].m_Time.scale, 25u);
        EXPECT_EQ(renders[i].m_Nesting, i);
        EXPECT_FALSE(renders[i].m_Cached);
        EXPECT_EQ(renders[i].m_Err, PF_Err_NONE);
    }
    m_Effect->expectAllGivenBack();

    // The next frame renders frame 5 for itself, which finds frame 4 kept by the host.
    host().clearLayerRenders();
    ASSERT_EQ(m_Effect->renderFromAnotherThread(6, colour), PF_Err_NONE);
    ExpectColour(colour, Chain(6), "frame 6");
    EXPECT_EQ(Times(host().layerRenders(), false), std::vector<A_long>{5});
    EXPECT_EQ(Times(host().layerRenders(), true), std::vector<A_long>{4});
    m_Effect->expectAllGivenBack();
}

TEST_P(FeedbackChain, FrameZeroFeedsBackItsOwnInputWithoutTheRenderSuites)
{
    std::pair<char const*, A_long> const suites[] = {
        {kAEGPEffectSuite, kAEGPEffectSuiteVersion3},
        {kAEGPLayerRenderOptionsSuite, kAEGPLayerRenderOptionsSuiteVersion2},
        {kAEGPRenderSuite, kAEGPRenderSuiteVersion8},
        {kAEGPWorldSuite, kAEGPWorldSuiteVersion3},
    };
    for (auto const& suite : suites)
        host().setSuiteMissing(suite.first, suite.second);
    std::array<float, 4> colour{};
    ASSERT_EQ(m_Effect->render(0, colour), PF_Err_NONE);
    ExpectColour(colour, Chain(0), "frame 0");
    EXPECT_TRUE(host().layerRenders().empty());
    m_Effect->expectAllGivenBack();
}

TEST_P(FeedbackChain, AChainDeeperThanSixteenPreRollsFromTimeZeroAndFinishes)
{
    std::array<float, 4> colour{};
    ASSERT_EQ(m_Effect->render(30, colour), PF_Err_NONE);
    ExpectColour(colour, Chain(30), "frame 30");

    // Frames 29 down to 13 are each asked for by the frame after them. Frame 13 sits 17 levels deep
    // and renders frames 0 to 11 forward instead, reporting each, then its own previous frame 12;
    // each of those finds its predecessor already rendered.
    std::vector<A_long> expected;
    for (A_long t = 29; t >= 13; --t)
        expected.push_back(t);
    for (A_long t = 0; t <= 12; ++t)
        expected.push_back(t);
    EXPECT_EQ(Times(host().layerRenders(), false), expected);
    std::vector<A_long> hits;
    for (A_long t = 0; t <= 11; ++t)
        hits.push_back(t);
    EXPECT_EQ(Times(host().layerRenders(), true), hits);
    int deepest = 0;
    for (Host::LayerRender const& r : host().layerRenders())
        deepest = std::max(deepest, r.m_Nesting);
    EXPECT_EQ(deepest, 18);

    std::vector<std::pair<A_long, A_long>> progress;
    for (A_long t = 0; t <= 11; ++t)
        progress.emplace_back(t, 12);
    EXPECT_EQ(host().progressReports(), progress);
    m_Effect->expectAllGivenBack();

    // A request to cancel is not followed.
    host().clearLayerCache();
    host().setCallError("progress", 1);
    ASSERT_EQ(m_Effect->renderFromAnotherThread(25, colour), PF_Err_NONE);
    ExpectColour(colour, Chain(25), "frame 25 with cancel requests");
    m_Effect->expectAllGivenBack();
}

TEST_P(FeedbackChain, AFrameTheHostCannotGiveLeavesTheSlotAsItWas)
{
    std::array<float, 4> colour{};
    ASSERT_EQ(m_Effect->render(2, colour), PF_Err_NONE);
    ExpectColour(colour, Chain(2), "frame 2");

    // The feedback slot still holds frame 1, which frame 2 took.
    for (char const* call : {"RenderAndCheckoutLayerFrame", "FillOutPFEffectWorld", "NewFromLayer"})
    {
        SCOPED_TRACE(call);
        host().setCallError(call, 0x77);
        ASSERT_EQ(m_Effect->render(6, colour), PF_Err_NONE);
        EXPECT_NEAR(colour[0], Chain(1)[0] + kCount, 1e-6f);
        EXPECT_NEAR(colour[1], 0.5f * (InputGreen(6) + Chain(1)[1]), 1e-6f);
        host().setCallError(call, PF_Err_NONE);
        m_Effect->expectAllGivenBack();
    }
}

TEST_P(FeedbackChain, AMissingSuiteFailsTheFrameWith13AndLeavesNothingBehind)
{
    host().setSuiteMissing(kAEGPWorldSuite, kAEGPWorldSuiteVersion3);
    std::array<float, 4> colour{};
    EXPECT_EQ(m_Effect->render(5, colour), PF_Err_SUITE_NOT_FOUND);
    m_Effect->expectAllGivenBack();

    // The failure left no count raised: frame 20 goes 17 levels deep before it pre-rolls.
    host().setSuiteMissing(kAEGPWorldSuite, kAEGPWorldSuiteVersion3, false);
    host().clearLayerRenders();
    ASSERT_EQ(m_Effect->renderFromAnotherThread(20, colour), PF_Err_NONE);
    ExpectColour(colour, Chain(20), "frame 20");
    ASSERT_FALSE(host().layerRenders().empty());
    EXPECT_EQ(host().layerRenders()[16].m_Time.value, 3);
    EXPECT_EQ(host().layerRenders()[17].m_Time.value, 0);
    EXPECT_EQ(host().progressReports().size(), 2u);
    m_Effect->expectAllGivenBack();
}

TEST_P(FeedbackChain, TimeStepsThatNameNoEarlierFrameFeedBackTheInput)
{
    for (A_long step : {0, -1})
    {
        SCOPED_TRACE(step);
        host().inData().time_step = step;
        std::array<float, 4> colour{};
        ASSERT_EQ(m_Effect->render(5, colour), PF_Err_NONE);
        EXPECT_NEAR(colour[0], kCount, 1e-6f);
        EXPECT_NEAR(colour[1], InputGreen(5), 1e-6f);
        EXPECT_TRUE(host().layerRenders().empty());
        m_Effect->expectAllGivenBack();
    }
}

std::string RoadName(testing::TestParamInfo<AfterEffectsRoad> const& info)
{
    return info.param.m_Name;
}

INSTANTIATE_TEST_SUITE_P(AfterEffects, FeedbackChain,
                         testing::Values(AfterEffectsRoad{Host::Road::Classic, "Render"},
                                         AfterEffectsRoad{Host::Road::Smart, "SmartRender"}),
                         RoadName);

TEST(Feedback, MoreFramesThanTheSequenceHasSlotsFetchOnlyThePreviousOne)
{
    Effect effect(Host::App::AfterEffects, ChainEffect(3));
    ASSERT_TRUE(effect.open());
    std::array<float, 4> colour{};
    ASSERT_EQ(effect.render(3, colour), PF_Err_NONE);
    ExpectColour(colour, Chain(3), "frame 3");
    EXPECT_EQ(Times(effect.host().layerRenders(), false), (std::vector<A_long>{2, 1, 0}));
    effect.expectAllGivenBack();
}

TEST(Feedback, PremiereProHasNoRenderSuitesSoOnlyFrameZeroRenders)
{
    Effect effect(Host::App::PremierePro, ChainEffect());
    ASSERT_TRUE(effect.open());
    std::array<float, 4> colour{};
    ASSERT_EQ(effect.render(0, colour), PF_Err_NONE);
    // What the shader saw as red is the pixel's green there, which is 0 at frame 0.
    EXPECT_NEAR(colour[0], kCount, 1e-6f);
    EXPECT_EQ(effect.render(1, colour), PF_Err_SUITE_NOT_FOUND);
    ASSERT_EQ(effect.renderFromAnotherThread(0, colour), PF_Err_NONE);
    effect.expectAllGivenBack();
}

TEST(Feedback, PurgeMakesTheHostRenderEarlierFramesAgain)
{
    Effect effect(Host::App::AfterEffects, ChainEffect());
    ASSERT_TRUE(effect.open());
    Host& host = effect.host();
    PF_ParamIndex const purgeId = host.params().find("PurgeId");
    ASSERT_EQ(purgeId, 1);
    ASSERT_TRUE(host.params().setValue(purgeId, {0}));

    std::array<float, 4> colour{};
    ASSERT_EQ(effect.render(3, colour), PF_Err_NONE);
    host.clearLayerRenders();
    ASSERT_EQ(effect.render(3, colour), PF_Err_NONE);
    EXPECT_EQ(Times(host.layerRenders(), true), std::vector<A_long>{2});

    host.clearParamChanges();
    ASSERT_EQ(host.userChangedParam(purgeId + 1), PF_Err_NONE);
    ASSERT_EQ(host.paramChanges().size(), 1u);
    EXPECT_EQ(host.paramChanges()[0].m_Index, purgeId);
    EXPECT_EQ(host.paramChanges()[0].m_Kind, Host::ParamChange::Kind::Value);
    EXPECT_GT(host.params()[std::size_t(purgeId)].u.float_slider.value, 0.0);

    host.clearLayerRenders();
    ASSERT_EQ(effect.render(3, colour), PF_Err_NONE);
    ExpectColour(colour, Chain(3), "frame 3 after purge");
    EXPECT_EQ(Times(host.layerRenders(), false), (std::vector<A_long>{2, 1, 0}));
    EXPECT_TRUE(Times(host.layerRenders(), true).empty());
    effect.expectAllGivenBack();
}

// --- The composition camera ------------------------------------------------------------------

// Column by column: the four columns of CameraMatrix, the four of ViewMatrix, CameraParams, and
// CameraFocalDist.
char const* const kCameraShader = R"(
uniform mat4 CameraMatrix;
uniform mat4 ViewMatrix;
uniform vec4 CameraParams;
uniform float CameraFocalDist;
void main()
{
    float x = gl_FragCoord.x;
    if (x < 1.0) gl_FragColor = CameraMatrix[0];
    else if (x < 2.0) gl_FragColor = CameraMatrix[1];
    else if (x < 3.0) gl_FragColor = CameraMatrix[2];
    else if (x < 4.0) gl_FragColor = CameraMatrix[3];
    else if (x < 5.0) gl_FragColor = ViewMatrix[0];
    else if (x < 6.0) gl_FragColor = ViewMatrix[1];
    else if (x < 7.0) gl_FragColor = ViewMatrix[2];
    else if (x < 8.0) gl_FragColor = ViewMatrix[3];
    else if (x < 9.0) gl_FragColor = CameraParams;
    else gl_FragColor = vec4(CameraFocalDist, 0.0, 0.0, 0.0);
}
)";

char const* const kCameraScript = R"(
var probe;
function setup() { probe = QX_initShader("camera"); }
function draw() { QX_renderShader(probe, QX_getSequenceRT(), false); }
)";

e2e::Files CameraEffect(int flags2)
{
    return {{"config.xml", FeedbackConfig(0, flags2)}, {"fx.js", kCameraScript}, {"camera.frag", kCameraShader}};
}

using Matrix = std::array<std::array<double, 4>, 4>;

Host::Camera MakeCamera(Matrix const& m, double distance, short width, short height)
{
    Host::Camera camera;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            camera.m_Matrix.mat[r][c] = m[r][c];
    camera.m_Distance = distance;
    camera.m_PlaneWidth = width;
    camera.m_PlaneHeight = height;
    return camera;
}

struct CameraCase
{
    char const* m_Name;
    int m_Flags2;
    bool m_HostHasCamera;
    Matrix m_Matrix;
    // What the shader receives; all zero when it is handed no camera.
    Matrix m_Expected;
    Matrix m_ExpectedInverse;
    bool m_Received;
};

Matrix const kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// Scale, then a move, for row vectors (the move in the last row).
Matrix const kPlaced = {{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 0.5, 0}, {10, -20, 30, 1}}};
Matrix const kPlacedInverse = {{{0.5, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, 2, 0}, {-5, 5, -60, 1}}};
// A matrix whose inverse is not symmetric to it in any way: catches a transposed inverse.
Matrix const kSheared = {{{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
Matrix const kShearedInverse = {{{1, -2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
Matrix const kFlat = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};
Matrix const kZero = {};

class CameraImport : public testing::TestWithParam<CameraCase>
{
};

TEST_P(CameraImport, ReachesTheShadersCameraUniforms)
{
    CameraCase const& c = GetParam();
    Effect effect(Host::App::AfterEffects, CameraEffect(c.m_Flags2));
    ASSERT_TRUE(effect.open(false));
    Host& host = effect.host();
    host.setInput(std::make_shared<World>(16, 2, 32, PixelOrder::ARGB));
    if (c.m_HostHasCamera)
        host.composition().m_Camera = MakeCamera(c.m_Matrix, 100.0, 200, 100);

    host.inData().current_time = 3;
    Frame frame;
    ASSERT_EQ(host.renderFrame(frame), PF_Err_NONE);
    ASSERT_EQ(frame.m_Output.width(), 16);
    // Column c of each matrix is the host's row c: the 16 values go over in the host's order.
    for (int column = 0; column < 4; ++column)
    {
        std::array<float, 4> const camera = e2e::ShaderColour(frame.m_Output, column, 0);
        std::array<float, 4> const view = e2e::ShaderColour(frame.m_Output, 4 + column, 0);
        for (int row = 0; row < 4; ++row)
        {
            EXPECT_FLOAT_EQ(camera[row], float(c.m_Expected[column][row])) << column << "," << row;
            EXPECT_FLOAT_EQ(view[row], float(c.m_ExpectedInverse[column][row])) << column << "," << row;
        }
    }
    std::array<float, 4> const params = e2e::ShaderColour(frame.m_Output, 8, 0);
    std::array<float, 4> const focal = e2e::ShaderColour(frame.m_Output, 9, 0);
    if (c.m_Received)
    {
        EXPECT_FLOAT_EQ(params[0], 200.0f);
        EXPECT_FLOAT_EQ(params[1], 100.0f);
        EXPECT_NEAR(params[2], 2.0 * std::atan(1.0), 1e-5);
        EXPECT_NEAR(params[3], 2.0 * std::atan(0.5), 1e-5);
        EXPECT_FLOAT_EQ(focal[0], 100.0f);
    }
    else
    {
        EXPECT_EQ(params, (std::array<float, 4>{}));
        EXPECT_EQ(focal[0], 0.0f);
    }
    // The camera is asked for at the frame's time, and only when the configuration says so.
    if (c.m_Flags2 & 2)
    {
        ASSERT_EQ(host.cameraQueries().size(), 1u);
        EXPECT_EQ(host.cameraQueries()[0].value, 3);
        EXPECT_EQ(host.cameraQueries()[0].scale, 25u);
    }
    else
    {
        EXPECT_TRUE(host.cameraQueries().empty());
    }
    effect.expectAllGivenBack();
}

CameraCase const kCameraCases[] = {
    {"Identity", 5122, true, kIdentity, kIdentity, kIdentity, true},
    {"Placed", 5122, true, kPlaced, kPlaced, kPlacedInverse, true},
    {"Sheared", 5122, true, kSheared, kSheared, kShearedInverse, true},
    // Without an inverse, and when the host has no camera to give, the shader is handed none.
    {"Singular", 5122, true, kFlat, kZero, kZero, false},
    {"HostHasNone", 5122, false, kZero, kZero, kZero, false},
    // Without the configuration bit the host is never asked.
    {"NotConfigured", 5120, true, kPlaced, kZero, kZero, false},
};

INSTANTIATE_TEST_SUITE_P(AfterEffects, CameraImport, testing::ValuesIn(kCameraCases),
                         [](testing::TestParamInfo<CameraCase> const& info) { return info.param.m_Name; });

TEST(Camera, PremiereProHasNoCameraSuiteSoConfiguredFramesFailWith13)
{
    Effect effect(Host::App::PremierePro, CameraEffect(5122));
    ASSERT_TRUE(effect.open(false));
    effect.host().setInput(std::make_shared<World>(16, 2, 32, PixelOrder::ARGB));
    std::array<float, 4> colour{};
    EXPECT_EQ(effect.render(0, colour), PF_Err_SUITE_NOT_FOUND);
    EXPECT_EQ(effect.renderFromAnotherThread(0, colour), PF_Err_SUITE_NOT_FOUND);
    effect.expectAllGivenBack();
}

} // namespace
