// EVENT for the built module, whose colour picker answers no parameter: events on a colour
// parameter are taken as handled and change nothing, and events just before the colour range are
// not taken at all.

#include "ScenarioBundle.h"

#include "host/Host.h"
#include "sdk/Effect.h"

#include <gtest/gtest.h>

namespace
{

using host::Host;

// Host indices: 1 "Level", 2 "Tint", 3 "Spot".
constexpr PF_ParamIndex kLevel = 1;
constexpr PF_ParamIndex kTint = 2;

class ColorPickerEvents : public testing::Test
{
protected:
    // Each test gets a fresh bundle with three parameters and an open instance holding a known
    // colour in Tint.
    void SetUp() override
    {
        m_Bundle.setContent({{"config.xml", "<MAJOR_VERSION>1</MAJOR_VERSION><AGEP_ID>Test</AGEP_ID>"},
                             {"fx.js", "function setup() {"
                                       "  QX_initParam(\"Level\", QX_Type.FLOAT, \"Level\");"
                                       "  QX_initParam(\"Tint\", QX_Type.COLOR, \"Tint\");"
                                       "  QX_initParam(\"Spot\", QX_Type.POINT, \"Spot\");"
                                       "}"}});
        ASSERT_TRUE(m_Host.load(m_Bundle.modulePath())) << m_Host.loadError();
        ASSERT_EQ(m_Host.open(), PF_Err_NONE);
        // Guards the index mapping: host index 2 must really be the colour parameter.
        ASSERT_EQ(m_Host.params()[kTint].param_type, PF_Param_COLOR);
        // A distinctive colour, so any change made by an event shows in the checks at the end.
        ASSERT_TRUE(m_Host.params().setValue(kTint, {10, 20, 30, 200}));
        // Forgets the change that setValue made, so paramChanges afterwards holds only what the
        // events caused.
        m_Host.clearParamChanges();
    }

    e2e::ScenarioBundle m_Bundle;
    // Declared after m_Bundle, so the host is destroyed first, while the bundle's files still
    // exist.
    Host m_Host{Host::App::AfterEffects};
};

TEST_F(ColorPickerEvents, AreMarkedHandledForAColourAndChangeNothing)
{
    struct Case
    {
        PF_ParamIndex index;
        bool handled;
    };
    // The colour parameter must be marked handled; Level, just before it, must not.
    for (Case c : {Case{kTint, true}, Case{kLevel, false}})
    {
        for (PF_EventType type : {PF_Event_DO_CLICK, PF_Event_DRAG, PF_Event_DRAW, PF_Event_ADJUST_CURSOR})
        {
            SCOPED_TRACE(std::to_string(c.index) + " event " + std::to_string(type));
            // Zero-filled, so out_flags starts at 0 and the untouched union members stay 0.
            PF_EventExtra e{};
            e.context = m_Host.effectWindow();
            e.event_type = type;
            e.effect_win.index = c.index;
            e.effect_win.area = PF_EA_CONTROL;
            // A 200 by 140 control area; an x of 41 lies well left of its horizontal centre at
            // 100.
            e.effect_win.current_frame = {0, 0, 200, 140};
            // On the wheel, left of the centre.
            if (type == PF_Event_ADJUST_CURSOR)
                e.u.adjust_cursor.screen_point = {41, 70};
            else
                e.u.drag.screen_point = {41, 70};
            EXPECT_EQ(m_Host.event(e), PF_Err_NONE);
            EXPECT_EQ(e.out_flags, c.handled ? PF_EO_HANDLED_EVENT : 0);
            if (type == PF_Event_ADJUST_CURSOR)
            {
                // The cursor is left to the host.
                EXPECT_EQ(e.u.adjust_cursor.set_cursor, PF_Cursor_NONE);
            }
            if (type == PF_Event_DO_CLICK)
            {
                // A click does not ask for the drags that follow it.
                EXPECT_EQ(e.u.do_click.send_drag, 0);
            }
        }
    }
    // After all eight events, the colour is still the one set in SetUp.
    PF_Pixel const tint = m_Host.params()[kTint].u.color.value;
    EXPECT_EQ(tint.red, 10);
    EXPECT_EQ(tint.green, 20);
    EXPECT_EQ(tint.blue, 30);
    EXPECT_EQ(tint.alpha, 200);
    EXPECT_TRUE(m_Host.paramChanges().empty());
    // No drawing, no click modes and no checked-out suites remain from the events.
    EXPECT_EQ(m_Host.drawing().drawCalls(), 0);
    EXPECT_TRUE(m_Host.clickModes().empty());
    EXPECT_EQ(m_Host.suites().outstanding(), 0);
}

} // namespace
