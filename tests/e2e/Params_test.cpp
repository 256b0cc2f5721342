// The script's parameters through the built bundle: the host definitions PARAMS_SETUP adds, the
// values a frame hands the shader, the UI state UPDATE_PARAMS_UI pushes back and the purge button.

#include "EffectScenario.h"
#include "ScenarioBundle.h"

#include "host/Host.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

namespace
{

using host::Frame;
using host::Host;
using host::PixelOrder;
using host::World;

// The script defines eleven parameters. Hidden has no host slot in HostIndex. draw hands the eight
// value-carrying ones in `all` to the probe shader, and updateUIFlags enables Tint only while
// Check is non-zero.
char const* const kScript = R"(
var slider, hidden, pos, tint, check, choice, turn, other, pos3, group, end, probe;
function setup()
{
    slider = QX_initParam("Slider", QX_Type.FLOAT, "Slider");
    QX_setParamMinMax(slider, -10, 250);
    QX_setParamValue(slider, 12.5);
    QX_setParamFlags(slider, 0x83000008);
    hidden = QX_initParam("Hidden", QX_Type.FLOAT, "Hidden");
    QX_setParamFlags(hidden, 1);
    pos = QX_initParam("Pos", QX_Type.POINT2D, "A point with a name far longer than the host allows");
    QX_setParamValue(pos, [100.5, -2.25]);
    QX_setParamFlags(pos, 32);
    tint = QX_initParam("Tint", QX_Type.COLOR, "Tint");
    QX_setParamValue(tint, [255, 128.9, 0, 1]);
    check = QX_initParam("Check", QX_Type.BOOL, "Check");
    QX_setParamValue(check, 1);
    choice = QX_initParam("Choice", QX_Type.POPUP, "Choice");
    QX_setParamChoices(choice, "One|Two|Three");
    QX_setParamValue(choice, 2);
    group = QX_initParam("Group", QX_Type.GROUP_START, "Group");
    turn = QX_initParam("Turn", QX_Type.ANGLE, "Turn");
    QX_setParamValue(turn, 45.25);
    other = QX_initParam("Other", QX_Type.LAYER, "Other Layer");
    end = QX_initParam("GroupEnd", QX_Type.GROUP_END, "Group End");
    pos3 = QX_initParam("Pos3", QX_Type.POINT, "Position");
    QX_setParamValue(pos3, [1, 2, 3]);
    probe = QX_initShader("probe");
}
function draw()
{
    var all = [slider, pos, tint, check, choice, turn, other, pos3];
    for (var i = 0; i < all.length; ++i)
        QX_setShaderParam(probe, all[i]);
    QX_renderShader(probe, QX_getSequenceRT(), false);
}
function updateUIFlags()
{
    QX_setParamEnabled(tint, QX_getParamValue(check) != 0);
}
)";

// Column by column, what the parameters' uniforms hold.
char const* const kProbe = R"(
uniform float Slider;
uniform vec2 Pos;
uniform vec4 Tint;
uniform bool Check;
uniform int Choice;
uniform float Turn;
uniform sampler2D Other;
uniform vec3 Pos3;
void main()
{
    float x = gl_FragCoord.x;
    if (x < 1.0) gl_FragColor = vec4(Slider, Turn, Check ? 1.0 : 0.0, float(Choice));
    else if (x < 2.0) gl_FragColor = vec4(Pos, Pos3.x, Pos3.y);
    else if (x < 3.0) gl_FragColor = Tint;
    else gl_FragColor = texture2D(Other, vec2(0.5, 0.5));
}
)";

// Host indices: the input layer, then the visible parameters in script order, then the purge pair.
enum HostIndex : PF_ParamIndex
{
    // The input layer takes 0. The script parameters other than Hidden take 1 through 10 in script
    // order, group markers included, so kCount is 13.
    kSlider = 1,
    kPos,
    kTint,
    kCheck,
    kChoice,
    kGroup,
    kTurn,
    kOther,
    kGroupEnd,
    kPos3,
    kPurgeId,
    kPurge,
    kCount
};

// Runs each test once per host application. Each test gets a freshly loaded bundle whose config
// sets FEEDBACK to 1, a 32-bit render with m_HonourModuleDepths off, and an unfilled 16 x 16
// input, wide enough for the probe's four columns.
class Params : public testing::TestWithParam<Host::App>
{
protected:
    void SetUp() override
    {
        m_Bundle.setContent(
            {{"config.xml", e2e::Config("<FEEDBACK>1</FEEDBACK>")}, {"fx.js", kScript}, {"probe.frag", kProbe}});
        m_Host = std::make_unique<Host>(GetParam());
        ASSERT_TRUE(m_Host->load(m_Bundle.modulePath()));
        ASSERT_EQ(m_Host->open(), PF_Err_NONE);
        m_Host->renderSettings().m_Bits = 32;
        m_Host->renderSettings().m_HonourModuleDepths = false;
        auto input = std::make_shared<World>(16, 16, 32, PixelOrder::ARGB);
        m_Host->setInput(input);
    }

    Host& host()
    {
        return *m_Host;
    }
    // A host index into the host's parameter list, where index 0 is the input layer.
    PF_ParamDef const& def(PF_ParamIndex index)
    {
        return host().params()[std::size_t(index)];
    }
    bool premiere() const
    {
        return GetParam() == Host::App::PremierePro;
    }

    void set(PF_ParamIndex index, std::vector<double> const& values)
    {
        std::string error;
        ASSERT_TRUE(host().params().setValue(index, values, &error)) << error;
    }

    e2e::ScenarioBundle m_Bundle;
    std::unique_ptr<Host> m_Host;
};

TEST_P(Params, SetupDefinesOneHostParameterPerVisibleScriptParameter)
{
    // As PARAMS_SETUP leaves them, before any UI update has renamed them.
    ASSERT_EQ(host().paramsSetup(), PF_Err_NONE);
    // Thirteen definitions: the input layer, the ten script parameters that have host indices, and
    // the purge slider and button.
    ASSERT_EQ(host().params().size(), std::size_t(kCount));
    EXPECT_EQ(host().numParams(), A_long(kCount));
    struct Expected
    {
        PF_ParamIndex m_Index;
        PF_ParamType m_Type;
        PF_ParamFlags m_Flags;
        char const* m_Name;
    };
    // Pos's name is cut to its first 31 characters, trailing space kept, while the group end and
    // the purge button carry no name.
    Expected const expected[] = {
        {kSlider, PF_Param_FLOAT_SLIDER, 0x60, "Slider"},
        {kPos, PF_Param_POINT, 0x60, "A point with a name far longer "},
        {kTint, PF_Param_COLOR, 0x60, "Tint"},
        {kCheck, PF_Param_CHECKBOX, 0x40, "Check"},
        {kChoice, PF_Param_POPUP, 0x40, "Choice"},
        {kGroup, PF_Param_GROUP_START, 0, "Group"},
        {kTurn, PF_Param_ANGLE, 0x60, "Turn"},
        {kOther, PF_Param_LAYER, 0x40, "Other Layer"},
        {kGroupEnd, PF_Param_GROUP_END, 0, ""},
        {kPos3, PF_Param_POINT_3D, 0, "Position"},
        {kPurgeId, PF_Param_FLOAT_SLIDER, 0, "PurgeId"},
        {kPurge, PF_Param_BUTTON, 0x42, ""},
    };
    for (Expected const& e : expected)
    {
        SCOPED_TRACE(e.m_Index);
        PF_ParamDef const& d = def(e.m_Index);
        EXPECT_EQ(d.param_type, e.m_Type);
        EXPECT_EQ(d.flags, e.m_Flags);
        EXPECT_STREQ(d.name, e.m_Name);
    }
    // Ids run two above host indices: Slider at 1 has id 3, Pos3 at 10 has id 12.
    for (PF_ParamIndex i = kSlider; i <= kPos3; ++i)
        EXPECT_EQ(def(i).uu.id, i + 2);
    // The purge pair has fixed ids outside that run; the slider is kept invisible and only the
    // button is shown.
    EXPECT_EQ(def(kPurgeId).uu.id, 0x12345);
    EXPECT_EQ(def(kPurge).uu.id, 0x12346);
    EXPECT_EQ(def(kPurgeId).ui_flags, PF_PUI_INVISIBLE);
    EXPECT_EQ(def(kPurge).ui_flags, PF_PUI_STD_CONTROL_ONLY);
    EXPECT_STREQ(def(kPurge).u.button.label, "Purge");

    PF_FloatSliderDef const& slider = def(kSlider).u.float_slider;
    // The value keeps double precision while default and range are floats; slider_max takes the
    // script's maximum of 250.
    EXPECT_EQ(slider.value, 12.5);
    EXPECT_EQ(slider.default_value, 12.5f);
    EXPECT_EQ(slider.valid_min, -10.0f);
    EXPECT_EQ(slider.slider_max, 250.0f);
    EXPECT_EQ(slider.precision, -125);
    EXPECT_FLOAT_EQ(slider.curve_tolerance, 0.05f);
    // Points travel as 16.16 fixed point: 100.5 × 65536 = 6586368 and -2.25 × 65536 = -147456.
    EXPECT_EQ(def(kPos).u.point.x_default, 6586368);
    EXPECT_EQ(def(kPos).u.point.y_default, -147456);
    // Red, green and blue are taken as 0..255 and truncated, so 128.9 becomes 128, while the
    // script's alpha of 1 arrives as 255.
    PF_Pixel const& tint = def(kTint).u.color.default_value;
    EXPECT_EQ(tint.alpha, 255);
    EXPECT_EQ(tint.red, 255);
    EXPECT_EQ(tint.green, 128);
    EXPECT_EQ(tint.blue, 0);
    EXPECT_EQ(def(kCheck).u.checkbox.value, 1);
    EXPECT_EQ(def(kChoice).u.popup.num_choices, 3);
    EXPECT_STREQ(def(kChoice).u.popup.choices, "One|Two|Three");
    EXPECT_EQ(def(kChoice).u.popup.value, 2);
    // Angles are fixed point too: 45.25 gives 45 × 65536 + 0.25 × 65536 = 2965504.
    EXPECT_EQ(def(kTurn).u.angle.value, 45 * 65536 + 16384);
    EXPECT_EQ(def(kPos3).u.point3d.z_default, 3.0);

    // The custom UI asks for effect-level events and no others.
    ASSERT_NE(host().customUI(), nullptr);
    EXPECT_EQ(host().customUI()->events, PF_CustomEFlag_EFFECT);
    // The options button name is empty in Premiere Pro and a single space in After Effects.
    EXPECT_EQ(host().optionsButtonName(), premiere() ? "" : " ");
    // Every suite acquired during setup has been released again.
    EXPECT_EQ(host().suites().outstanding(), 0);
}

TEST_P(Params, FrameValuesReachTheShaderAsConverted)
{
    // A 4 x 4 layer with four distinct channel values, so a swapped channel order would show in
    // column 3.
    auto layer = std::make_shared<World>(4, 4, 32, PixelOrder::ARGB);
    layer->fill(host::Rgba{0.125f, 0.25f, 0.375f, 0.5f});
    host().params().setLayer(kOther, layer);
    set(kSlider, {40});
    set(kPos, {30, 12.5});
    set(kTint, {51, 102, 204, 255});
    set(kCheck, {1});
    set(kChoice, {3});
    set(kTurn, {-90.5});
    set(kPos3, {1.5, -2, 3});
    // Half resolution: the slider scales by width; the point, handed over in the half-size frame's
    // pixels, has that scale removed again.
    host().inData().downsample_x = {1, 2};
    host().inData().downsample_y = {1, 2};

    // Expected values traced: Slider 40 at a downsample of 1/2 reaches the shader as 20, Turn as
    // -90.5, Check as 1, Choice 3 as 3.0, and Pos (30, 12.5) with Pos3's x and y come back
    // unchanged.
    Frame frame;
    ASSERT_EQ(host().renderFrame(frame), PF_Err_NONE);
    ASSERT_GE(frame.m_Output.width(), 4);
    // ShaderColour reads column x of row 0, matching the probe's gl_FragCoord.x bands: column 0
    // holds scalars, 1 points, 2 the tint, 3 the layer sample.
    std::array<float, 4> const scalars = e2e::ShaderColour(frame.m_Output, 0, 0);
    EXPECT_EQ(scalars, (std::array<float, 4>{20.0f, -90.5f, 1.0f, 3.0f}));
    std::array<float, 4> const points = e2e::ShaderColour(frame.m_Output, 1, 0);
    EXPECT_EQ(points, (std::array<float, 4>{30.0f, 12.5f, 1.5f, -2.0f}));
    // The tint set as bytes 51, 102, 204, 255 arrives divided by 255: 0.2, 0.4, 0.8 and 1.
    std::array<float, 4> const tint = e2e::ShaderColour(frame.m_Output, 2, 0);
    EXPECT_FLOAT_EQ(tint[0], 0.2f);
    EXPECT_FLOAT_EQ(tint[1], 0.4f);
    EXPECT_FLOAT_EQ(tint[2], 0.8f);
    EXPECT_FLOAT_EQ(tint[3], 1.0f);
    // The layer as the shader samples it: red, green, blue, alpha in both hosts, whatever order
    // the host keeps its pixels in.
    std::array<float, 4> const sampled = e2e::ShaderColour(frame.m_Output, 3, 0);
    EXPECT_EQ(sampled, (std::array<float, 4>{0.125f, 0.25f, 0.375f, 0.5f}));
    // Every parameter checked out for the render was checked back in.
    EXPECT_EQ(host().openParamCheckouts(), 0);
}

TEST_P(Params, UpdateParamsUIReflectsWhatTheScriptDisables)
{
    // open() sent the first UPDATE_PARAMS_UI, which mapped the indices.
    EXPECT_FALSE(def(kTint).ui_flags & PF_PUI_DISABLED);
    // Cleared so that paramChanges below holds only what the next update pushes.
    host().clearParamChanges();

    set(kCheck, {0});
    ASSERT_EQ(host().updateParamsUI(), PF_Err_NONE);
    EXPECT_TRUE(def(kTint).ui_flags & PF_PUI_DISABLED);
    EXPECT_FALSE(def(kSlider).ui_flags & PF_PUI_DISABLED);
    EXPECT_TRUE(host().lastOutData().out_flags & PF_OutFlag_REFRESH_UI);
    // Every visible script parameter is updated, with its name cut to fit.
    EXPECT_EQ(host().paramChanges().size(), std::size_t(kPos3 - kSlider + 1));
    EXPECT_STREQ(def(kPos).name, "A point with a name far longer ");

    set(kCheck, {1});
    ASSERT_EQ(host().updateParamsUI(), PF_Err_NONE);
    EXPECT_FALSE(def(kTint).ui_flags & PF_PUI_DISABLED);
    EXPECT_EQ(host().suites().outstanding(), 0);
}

TEST_P(Params, PurgeGivesTheHiddenSliderTheTimeInHours)
{
    // Hours since the epoch, read before the click so the value the click writes cannot be
    // smaller.
    double const before =
        double(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                   .count()) /
        3600.0;
    set(kPurgeId, {0});
    // The slider was zeroed just before, so a value in the window below can only come from the
    // click.
    host().clearParamChanges();
    ASSERT_EQ(host().userChangedParam(kPurge), PF_Err_NONE);
    ASSERT_EQ(host().paramChanges().size(), 1u);
    EXPECT_EQ(host().paramChanges()[0].m_Index, kPurgeId);
    EXPECT_GE(def(kPurgeId).u.float_slider.value, before);
    // The window is one minute, 1/60 of an hour, between reading the clock and the click.
    EXPECT_LT(def(kPurgeId).u.float_slider.value, before + 1.0 / 60.0);

    // Any other change is only passed on.
    host().clearParamChanges();
    EXPECT_EQ(host().userChangedParam(kSlider), PF_Err_NONE);
    // Index 0 is the input layer; like the slider, it produces no parameter change.
    EXPECT_EQ(host().userChangedParam(0), PF_Err_NONE);
    EXPECT_TRUE(host().paramChanges().empty());
}

TEST_P(Params, AMissingColourSuiteFailsWith516AndLeavesNoCheckOutOpen)
{
    // With the colour parameter suite withheld, both the UI update and the render fail with
    // PF_Err_MISSING_SUITE, and no parameter stays checked out from the failed calls.
    host().setSuiteMissing(kPFColorParamSuite, kPFColorParamSuiteVersion1);
    EXPECT_EQ(host().updateParamsUI(), PF_Err_MISSING_SUITE);
    Frame frame;
    EXPECT_EQ(host().renderFrame(frame), PF_Err_MISSING_SUITE);
    EXPECT_EQ(host().openParamCheckouts(), 0);
    host().setSuiteMissing(kPFColorParamSuite, kPFColorParamSuiteVersion1, false);
    Frame after;
    // With the suite back, a render from another thread succeeds after those failures.
    EXPECT_EQ(e2e::RenderFromAnotherThread(host(), after), PF_Err_NONE);
}

INSTANTIATE_TEST_SUITE_P(BothHosts, Params, testing::Values(Host::App::AfterEffects, Host::App::PremierePro),
                         [](testing::TestParamInfo<Host::App> const& info) {
                             // Names the instances by application, so test names read AfterEffects
                             // and PremierePro.
                             return std::string(info.param == Host::App::AfterEffects ? "AfterEffects" : "PremierePro");
                         });

} // namespace
