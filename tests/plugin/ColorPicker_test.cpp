// The colour picker of COLOR parameters, driven through EVENT by the host stand-in for a 200 x 140
// control. The picker only answers parameters entered in its registration list, which the shipped
// effect leaves empty; these tests enter the colour parameter's host index themselves.

#include "TestBundle.h"

#include "host/Host.h"
#include "plugin/ColorPickerImage.h"
#include "plugin/Quorvix.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using host::Host;
using host::Rgba8;

plugintest::TestBundle& Bundle()
{
    static plugintest::TestBundle s_Bundle({{"config.xml", "<MAJOR_VERSION>1</MAJOR_VERSION><AGEP_ID>Test</AGEP_ID>"},
                                            {"fx.js", "function setup() {"
                                                      "  QX_initParam(\"Tint\", QX_Type.COLOR, \"Tint\");"
                                                      "  QX_initParam(\"Spot\", QX_Type.POINT, \"Spot\");"
                                                      "}"}});
    return s_Bundle;
}

// Host index of "Tint".
constexpr PF_ParamIndex kTint = 1;
// Where the control sits in the effect controls window.
constexpr int kLeft = 20;
constexpr int kTop = 30;
constexpr int kWidth = 200;
constexpr int kHeight = 140;
constexpr Rgba8 kPanel = {38, 38, 38, 255};

class ColorPicker : public testing::Test
{
protected:
    explicit ColorPicker(Host::App app = Host::App::AfterEffects) : m_Host(app) {}

    void SetUp() override
    {
        m_Host.attach(EntryPointFunc, Bundle().modulePath());
        ASSERT_EQ(m_Host.open(), PF_Err_NONE);
        ASSERT_EQ(s_ColorsStart, uint32_t(kTint));
        ASSERT_EQ(s_PointsStart, uint32_t(kTint + 1));
        s_arEnabled = {uint32_t(kTint)};
        m_Host.clearParamChanges();
        m_Host.drawing().reset(kLeft + kWidth + 20, kTop + kHeight + 20, kPanel);
        setTint(200, 10, 20, 30);
    }
    void TearDown() override
    {
        s_arEnabled.clear();
        EXPECT_EQ(m_Host.suites().outstanding(), 0);
        EXPECT_EQ(m_Host.drawing().liveObjects(), 0u);
        EXPECT_EQ(m_Host.escapedExceptions(), 0);
    }

    void setTint(int alpha, int red, int green, int blue)
    {
        ASSERT_TRUE(m_Host.params().setValue(kTint, {double(red), double(green), double(blue), double(alpha)}));
    }
    PF_Pixel tint()
    {
        return m_Host.params()[kTint].u.color.value;
    }

    // An event on the Tint control at a point given inside the control.
    PF_EventExtra event(PF_EventType type, int x = 0, int y = 0)
    {
        PF_EventExtra e{};
        e.context = m_Host.effectWindow();
        e.event_type = type;
        e.effect_win.index = kTint;
        e.effect_win.area = PF_EA_CONTROL;
        e.effect_win.current_frame = {kLeft, kTop, kLeft + kWidth, kTop + kHeight};
        PF_Point const point = {kLeft + x, kTop + y};
        if (type == PF_Event_ADJUST_CURSOR)
            e.u.adjust_cursor.screen_point = point;
        else
            e.u.drag.screen_point = point;
        return e;
    }

    // The black pixels of the drawing, as the marker's centre and the nearest and farthest of them
    // from a point.
    struct Marker
    {
        int count = 0;
        float x = 0, y = 0;
        float nearest = 1e9f, farthest = 0;
    };
    Marker marker(float cx, float cy)
    {
        Marker m;
        for (int y = 0; y < m_Host.drawing().height(); ++y)
            for (int x = 0; x < m_Host.drawing().width(); ++x)
                if (m_Host.drawing().pixel(x, y) == Rgba8{0, 0, 0, 255})
                {
                    float const d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                    m.nearest = std::min(m.nearest, d);
                    m.farthest = std::max(m.farthest, d);
                    m.x += x + 0.5f;
                    m.y += y + 0.5f;
                    ++m.count;
                }
        if (m.count)
            m.x /= float(m.count), m.y /= float(m.count);
        return m;
    }
    Rgba8 controlPixel(int x, int y)
    {
        return m_Host.drawing().pixel(kLeft + x, kTop + y);
    }

    Host m_Host;
};

TEST_F(ColorPicker, DragInTheWheelPicksTheColourAndBelowItTheAlpha)
{
    struct Case
    {
        int x, y;
        bool changed;
        PF_Pixel after; // alpha, red, green, blue
    };
    Case const cases[] = {
        {41, 70, true, {200, 255, 4, 4}},      // left of the centre: hue 2 pi, sector 0
        {159, 70, true, {200, 4, 255, 255}},   // right of it: sector 3
        {100, 70, true, {200, 255, 255, 255}}, // the centre is white
        {160, 70, false, {200, 10, 20, 30}},   // on the rim, above the alpha rows
        {100, 135, true, {127, 10, 20, 30}},   // below the wheel: alpha from the position across
        {0, 130, true, {0, 10, 20, 30}},
        // A drag that leaves the control keeps the alpha at the end it left by.
        {-30, 135, true, {0, 10, 20, 30}},
        {260, 135, true, {255, 10, 20, 30}},
        {199, 20, false, {200, 10, 20, 30}}, // beside the wheel: nothing picks there
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        setTint(200, 10, 20, 30);
        m_Host.clearParamChanges();
        PF_EventExtra e = event(PF_Event_DRAG, c.x, c.y);
        EXPECT_EQ(m_Host.event(e), PF_Err_NONE);
        EXPECT_EQ(e.out_flags, PF_EO_HANDLED_EVENT);
        PF_Pixel const v = tint();
        EXPECT_EQ(v.alpha, c.after.alpha);
        EXPECT_EQ(v.red, c.after.red);
        EXPECT_EQ(v.green, c.after.green);
        EXPECT_EQ(v.blue, c.after.blue);
        ASSERT_EQ(m_Host.paramChanges().size(), c.changed ? 1u : 0u);
        if (c.changed)
        {
            EXPECT_EQ(m_Host.paramChanges()[0].m_Command, PF_Cmd_EVENT);
            EXPECT_EQ(m_Host.paramChanges()[0].m_Index, kTint);
        }
    }
}

TEST_F(ColorPicker, DragsOutsideTheEffectControlChangeNothing)
{
    PF_Context layerWindow = *m_Host.effectWindow();
    layerWindow.window_type = PF_Window_EFFECT + 1;
    PF_EventExtra otherWindow = event(PF_Event_DRAG, 41, 70);
    otherWindow.context = &layerWindow;
    PF_EventExtra otherArea = event(PF_Event_DRAG, 41, 70);
    otherArea.effect_win.area = PF_EA_CONTROL + 1;
    PF_EventExtra noContext = event(PF_Event_DRAG, 41, 70);
    noContext.context = nullptr;
    for (PF_EventExtra* e : {&otherWindow, &otherArea, &noContext})
    {
        EXPECT_EQ(m_Host.event(*e), PF_Err_NONE);
        EXPECT_EQ(e->out_flags, PF_EO_HANDLED_EVENT);
    }
    // Nor does a host that sends no parameters.
    PF_EventExtra bare = event(PF_Event_DRAG, 41, 70);
    EXPECT_EQ(m_Host.command(PF_Cmd_EVENT, nullptr, nullptr, &bare), PF_Err_NONE);
    EXPECT_EQ(tint().red, 10);
    EXPECT_TRUE(m_Host.paramChanges().empty());
}

TEST_F(ColorPicker, ClickAsksForDrags)
{
    PF_EventExtra e = event(PF_Event_DO_CLICK, 41, 70);
    EXPECT_EQ(m_Host.event(e), PF_Err_NONE);
    EXPECT_EQ(e.u.do_click.send_drag, 1);
    EXPECT_EQ(e.out_flags, PF_EO_HANDLED_EVENT);
    EXPECT_EQ(m_Host.clickModes(), std::vector<A_long>{14});
    // A click picks nothing by itself.
    EXPECT_TRUE(m_Host.paramChanges().empty());

    // The helper's refusal is the result, and no drags are asked for.
    m_Host.setCallError("SetClickMode", PF_Err_BAD_CALLBACK_PARAM);
    PF_EventExtra refused = event(PF_Event_DO_CLICK, 41, 70);
    EXPECT_EQ(m_Host.event(refused), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(refused.u.do_click.send_drag, 0);
    m_Host.setCallError("SetClickMode", PF_Err_NONE);

    m_Host.setSuiteMissing(kPFPluginHelperSuite2, kPFPluginHelperSuite2Version2);
    PF_EventExtra missing = event(PF_Event_DO_CLICK, 41, 70);
    EXPECT_EQ(m_Host.event(missing), PF_Err_MISSING_SUITE);
    EXPECT_EQ(missing.u.do_click.send_drag, 0);
}

TEST_F(ColorPicker, DrawShowsTheWheelAtTheControlAndTheMarkerAtTheColour)
{
    for (bool prefersRGBA : {false, true})
    {
        SCOPED_TRACE(prefersRGBA ? "RGBA" : "BGRA");
        m_Host.drawing().setPrefersRGBA(prefersRGBA);
        m_Host.drawing().reset(m_Host.drawing().width(), m_Host.drawing().height(), kPanel);
        setTint(255, 255, 4, 4);
        PF_EventExtra e = event(PF_Event_DRAW);
        ASSERT_EQ(m_Host.event(e), PF_Err_NONE);
        EXPECT_EQ(e.out_flags, PF_EO_HANDLED_EVENT);
        EXPECT_EQ(m_Host.drawing().drawCalls(), 2); // the image, then the marker

        // The wheel sits at the frame's position, its colours in the right order either way: the
        // drag examples' pixels show the colours those drags pick.
        EXPECT_EQ(controlPixel(41, 70), (Rgba8{255, 4, 4, 255}));
        EXPECT_EQ(controlPixel(159, 70), (Rgba8{4, 255, 255, 255}));
        EXPECT_EQ(controlPixel(100, 70), (Rgba8{255, 255, 255, 255}));
        // The window around the control is untouched; its transparent corners show the panel.
        EXPECT_EQ(m_Host.drawing().pixel(kLeft - 1, kTop + 70), kPanel);
        EXPECT_EQ(m_Host.drawing().pixel(kLeft + 100, kTop - 1), kPanel);
        EXPECT_EQ(controlPixel(0, 0), kPanel);
        EXPECT_EQ(controlPixel(kWidth - 1, kHeight - 1), kPanel);

        // The marker: a ring of radius 3 around hue 0 at saturation 251/255, left of the centre.
        float const cx = kLeft + 100.0f - 60.0f * (251.0f / 255.0f);
        float const cy = kTop + 70.0f;
        Marker const m = marker(cx, cy);
        EXPECT_GE(m.count, 12);
        EXPECT_NEAR(m.x, cx, 0.5f);
        EXPECT_NEAR(m.y, cy, 0.5f);
        EXPECT_GE(m.nearest, 2.0f);
        EXPECT_LE(m.farthest, 4.0f);
    }
}

TEST_F(ColorPicker, GreyAndBlackPutTheMarkerAtTheCentre)
{
    for (int level : {0, 128, 255})
    {
        SCOPED_TRACE(level);
        m_Host.drawing().reset(m_Host.drawing().width(), m_Host.drawing().height(), kPanel);
        setTint(255, level, level, level);
        PF_EventExtra e = event(PF_Event_DRAW);
        ASSERT_EQ(m_Host.event(e), PF_Err_NONE);
        Marker const m = marker(kLeft + 100.0f, kTop + 70.0f);
        EXPECT_GE(m.count, 12);
        EXPECT_NEAR(m.x, kLeft + 100.0f, 0.5f);
        EXPECT_NEAR(m.y, kTop + 70.0f, 0.5f);
        EXPECT_LE(m.farthest, 4.0f);
    }
}

TEST_F(ColorPicker, DrawOutsideTheControlAreaDrawsNothing)
{
    PF_EventExtra e = event(PF_Event_DRAW);
    e.effect_win.area = PF_EA_CONTROL + 1;
    EXPECT_EQ(m_Host.event(e), PF_Err_NONE);
    EXPECT_EQ(e.out_flags, PF_EO_HANDLED_EVENT);
    EXPECT_EQ(m_Host.drawing().drawCalls(), 0);

    // Nor does a control without area.
    PF_EventExtra empty = event(PF_Event_DRAW);
    empty.effect_win.current_frame = {kLeft, kTop, kLeft, kTop + kHeight};
    EXPECT_EQ(m_Host.event(empty), PF_Err_NONE);
    EXPECT_EQ(m_Host.drawing().drawCalls(), 0);
}

TEST_F(ColorPicker, TheImageHasItsStripsInBothByteOrders)
{
    for (unsigned char flag : {0, 1})
    {
        SCOPED_TRACE(int(flag));
        unsigned char const* image = getColorPickerImage(kWidth, kHeight, flag);
        ASSERT_NE(image, nullptr);
        auto at = [image](int x, int y) { return image + (y * kWidth + x) * 4; };
        auto expect = [&](int x, int y, int b0, int b1, int b2, int b3)
        {
            unsigned char const* p = at(x, y);
            EXPECT_EQ(p[0], b0) << x << "," << y;
            EXPECT_EQ(p[1], b1) << x << "," << y;
            EXPECT_EQ(p[2], b2) << x << "," << y;
            EXPECT_EQ(p[3], b3) << x << "," << y;
        };
        // Alpha strip: rows 132 to 137, columns 40 to 159, white from transparent to opaque.
        for (int y = 132; y <= 137; ++y)
        {
            for (int x = 40; x <= 159; ++x)
                expect(x, y, 255, 255, 255, int(float(x - 40) / 120.0f * 255.0f));
            expect(39, y, 0, 0, 0, 0);
            expect(160, y, 0, 0, 0, 0);
        }
        expect(100, 131, 0, 0, 0, 0);
        expect(100, 138, 0, 0, 0, 0);
        // Value strip: columns 164 to 169, rows 10 to 129, white to black, alpha 0xFE.
        for (int y = 10; y <= 129; ++y)
        {
            int const grey = int((1.0f - float(y - 10) / 120.0f) * 255.0f);
            for (int x = 164; x <= 169; ++x)
                expect(x, y, grey, grey, grey, 0xFE);
            expect(163, y, 0, 0, 0, 0);
            expect(170, y, 0, 0, 0, 0);
        }
        expect(166, 9, 0, 0, 0, 0);
        expect(166, 130, 0, 0, 0, 0);
        // The wheel in the order asked for.
        if (flag)
            expect(41, 70, 255, 4, 4, 255);
        else
            expect(41, 70, 4, 4, 255, 255);
        expect(0, 0, 0, 0, 0, 0);
    }
    // A size of 0 takes the kept image; a negative one gives none.
    EXPECT_EQ(getColorPickerImage(0, 0, 1), getColorPickerImage(kWidth, kHeight, 1));
    EXPECT_EQ(getColorPickerImage(-1, kHeight, 1), nullptr);
}

TEST_F(ColorPicker, CursorBecomesThePickerOverTheWheelAndItsStrips)
{
    struct Case
    {
        int x, y;
        bool picker;
    };
    Case const cases[] = {
        {100, 70, true},  // wheel
        {41, 70, true},   // wheel, near the rim
        {166, 50, true},  // value strip
        {41, 134, true},  // alpha strip
        {40, 134, false}, // its first column is transparent
        {2, 2, false},    // a transparent corner
        // The last column and row are on the control; one further is not, even on the last row or
        // column, where a point one past the edge would be read from past the image's end.
        {kWidth - 1, kHeight - 1, false},
        {kWidth - 1, 70, false},
        {kWidth, kHeight - 1, false},
        {kWidth - 1, kHeight, false},
        // Outside the control: left alone rather than read outside the image.
        {-1, 70, false},
        {kWidth, 70, false},
        {100, kHeight, false},
        {100, -1, false},
        {-100000, 100000, false},
        {2000000000, -2000000000, false},
    };
    for (Case const& c : cases)
    {
        PF_EventExtra e = event(PF_Event_ADJUST_CURSOR, c.x, c.y);
        if (c.x > 1000000 || c.x < -1000000)
            e.u.adjust_cursor.screen_point = {c.x, c.y};
        EXPECT_EQ(m_Host.event(e), PF_Err_NONE);
        EXPECT_EQ(e.u.adjust_cursor.set_cursor, c.picker ? PF_Cursor_PICKER : PF_Cursor_NONE) << c.x << "," << c.y;
    }
    PF_EventExtra otherArea = event(PF_Event_ADJUST_CURSOR, 100, 70);
    otherArea.effect_win.area = PF_EA_CONTROL + 1;
    EXPECT_EQ(m_Host.event(otherArea), PF_Err_NONE);
    EXPECT_EQ(otherArea.u.adjust_cursor.set_cursor, PF_Cursor_NONE);
}

TEST_F(ColorPicker, MissingSuitesGiveTheirErrorsAndDrawNothing)
{
    struct Case
    {
        char const* name;
        A_long version;
        PF_Err err;
        bool message; // the acquisition helper reports the failure to the user
    };
    Case const cases[] = {
        {kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuiteVersion1, PF_Err_SUITE_NOT_FOUND, true},
        {kDRAWBOT_SupplierSuite, kDRAWBOT_SupplierSuiteVersion1, PF_Err_SUITE_NOT_FOUND, true},
        {kDRAWBOT_SurfaceSuite, kDRAWBOT_SurfaceSuiteVersion2, PF_Err_SUITE_NOT_FOUND, true},
        {kDRAWBOT_PathSuite, kDRAWBOT_PathSuiteVersion1, PF_Err_SUITE_NOT_FOUND, true},
        {kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1, PF_Err_SUITE_NOT_FOUND, true},
        {kPFColorParamSuite, kPFColorParamSuiteVersion1, PF_Err_MISSING_SUITE, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::size_t const messages = m_Host.messages().size();
        m_Host.setSuiteMissing(c.name, c.version);
        PF_EventExtra e = event(PF_Event_DRAW);
        EXPECT_EQ(m_Host.event(e), c.err);
        m_Host.setSuiteMissing(c.name, c.version, false);
        EXPECT_EQ(m_Host.drawing().drawCalls(), 0);
        EXPECT_EQ(m_Host.suites().outstanding(), 0);
        ASSERT_EQ(m_Host.messages().size(), messages + (c.message ? 1 : 0));
        if (c.message)
        {
            EXPECT_EQ(m_Host.messages().back(), "Not able to acquire AEFX Suite.");
        }
    }
}

TEST_F(ColorPicker, TheFirstDrawingErrorIsKeptAndEverythingMadeIsReleased)
{
    struct Case
    {
        char const* operation;
        int drawCalls;
    };
    // In the order DRAW calls them.
    Case const cases[] = {
        {"GetDrawingReference", 0},
        {"GetSupplier", 0},
        {"GetSurface", 0},
        {"GetFloatingPointColorFromColorDef", 0},
        {"PrefersRGBA", 0},
        {"NewImageFromBuffer", 0},
        {"DrawImage", 0},
        {"NewPath", 1},
        {"AddArc", 1},
        {"NewPen", 1},
        {"StrokePath", 1},
        {"ReleaseObject", 1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.operation);
        m_Host.drawing().reset(m_Host.drawing().width(), m_Host.drawing().height(), kPanel);
        m_Host.setCallError(c.operation, PF_Err_OUT_OF_MEMORY);
        PF_EventExtra e = event(PF_Event_DRAW);
        EXPECT_EQ(m_Host.event(e), PF_Err_OUT_OF_MEMORY);
        m_Host.setCallError(c.operation, PF_Err_NONE);
        EXPECT_EQ(m_Host.drawing().drawCalls(), c.drawCalls);
        EXPECT_EQ(m_Host.suites().outstanding(), 0);
        // Only a refused release leaves an object behind: the image, as nothing is made after it.
        EXPECT_EQ(m_Host.drawing().liveObjects(), std::string(c.operation) == "ReleaseObject" ? 1u : 0u);
        m_Host.drawing().releaseAll();
    }
}

class ColorPickerInPremiere : public ColorPicker
{
protected:
    ColorPickerInPremiere() : ColorPicker(Host::App::PremierePro) {}
};

TEST_F(ColorPickerInPremiere, TheMarkerStaysAtTheCentreWithoutAskingForTheColour)
{
    setTint(255, 255, 4, 4);
    // Asking would fail: the colour suite is not there.
    m_Host.setSuiteMissing(kPFColorParamSuite, kPFColorParamSuiteVersion1);
    PF_EventExtra e = event(PF_Event_DRAW);
    ASSERT_EQ(m_Host.event(e), PF_Err_NONE);
    EXPECT_EQ(e.out_flags, PF_EO_HANDLED_EVENT);
    EXPECT_EQ(controlPixel(159, 70), (Rgba8{4, 255, 255, 255}));
    Marker const m = marker(kLeft + 100.0f, kTop + 70.0f);
    EXPECT_GE(m.count, 12);
    EXPECT_NEAR(m.x, kLeft + 100.0f, 0.5f);
    EXPECT_NEAR(m.y, kTop + 70.0f, 0.5f);
}

// The picker as a person sees it: the drawn control, written where the build puts its files.
TEST_F(ColorPicker, TheDrawnControlIsWrittenAsAPicture)
{
    m_Host.drawing().setPrefersRGBA(false);
    m_Host.drawing().reset(kWidth, kHeight, kPanel);
    setTint(255, 255, 170, 60);
    PF_EventExtra e = event(PF_Event_DRAW);
    e.effect_win.current_frame = {0, 0, kWidth, kHeight};
    ASSERT_EQ(m_Host.event(e), PF_Err_NONE);
    std::string const path = std::string(QX_BUILD_DIR) + "/colour-picker.png";
    std::string error;
    ASSERT_TRUE(m_Host.drawing().writePng(path, error)) << error;
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

} // namespace
