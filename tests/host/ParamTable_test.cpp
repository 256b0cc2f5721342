/*
 * Tests how the parameter table turns text into typed values, checks count and range per type, and
 * keeps time-keyed values and layers. Parameters added go at index 1 onward; index 0 holds a layer
 * that reset keeps. Text is split on commas into numbers, each type taking a fixed count within
 * its range. Keys use their own time scale, and the latest key at or before the asked time gives
 * only the value.
 */
#include "host/ParamTable.h"

#include <cstring>

#include <gtest/gtest.h>

namespace
{

using host::ParamTable;
using host::World;

// def is zero-initialised and at most sizeof(name) - 1 bytes are copied, so the name always ends
// in a terminator.
PF_ParamDef Def(PF_ParamType type, const char* name)
{
    PF_ParamDef def{};
    def.param_type = type;
    std::strncpy(def.name, name, sizeof(def.name) - 1);
    return def;
}

TEST(ParamTable, ValuesFromNumbersByType)
{
    ParamTable table;
    const PF_ParamType types[] = {PF_Param_FLOAT_SLIDER, PF_Param_ANGLE, PF_Param_CHECKBOX, PF_Param_POPUP,
                                  PF_Param_COLOR,        PF_Param_POINT, PF_Param_POINT_3D, PF_Param_BUTTON};
    for (PF_ParamType type : types)
        table.add(Def(type, ("p" + std::to_string(type)).c_str()));

    EXPECT_TRUE(table.setValueText(1, "12.5"));
    EXPECT_EQ(table[1].u.float_slider.value, 12.5);
    EXPECT_TRUE(table.setValueText(2, "-90"));
    // Angles are fixed point with 65536 per degree, so -90 is stored as -5898240.
    EXPECT_EQ(table[2].u.angle.value, -90 * 65536);
    EXPECT_TRUE(table.setValueText(3, "1"));
    EXPECT_EQ(table[3].u.checkbox.value, 1);
    EXPECT_TRUE(table.setValueText(4, "2"));
    EXPECT_EQ(table[4].u.popup.value, 2);
    // Three numbers set red, green and blue with alpha left at 255. Each is rounded, so 128.4
    // becomes 128 and 254.6 becomes 255.
    EXPECT_TRUE(table.setValueText(5, "255, 128.4, 254.6"));
    const PF_Pixel colour = table[5].u.color.value;
    EXPECT_EQ(colour.alpha, 255);
    EXPECT_EQ(colour.red, 255);
    EXPECT_EQ(colour.green, 128);
    EXPECT_EQ(colour.blue, 255);
    EXPECT_TRUE(table.setValueText(6, "100.5,-2.25"));
    // Points are fixed point too: 100.5 × 65536 = 6586368 and -2.25 × 65536 = -147456.
    EXPECT_EQ(table[6].u.point.x_value, 6586368);
    EXPECT_EQ(table[6].u.point.y_value, -147456);
    EXPECT_TRUE(table.setValueText(7, "1,2,3"));
    EXPECT_EQ(table[7].u.point3d.z_value, 3.0);

    struct Bad
    {
        PF_ParamIndex index;
        const char* text;
    } bad[] = {{8, "1"}, {5, "1,2"}, {1, "x"}, {1, "1,"}, {1, "1;2"},
               {1, ""},  {1, "nan"}, {0, "1"}, {9, "1"},  {-1, "1"}};
    for (const Bad& b : bad)
    {
        std::string error;
        EXPECT_FALSE(table.setValueText(b.index, b.text, &error)) << b.index << " " << b.text;
        EXPECT_FALSE(error.empty());
    }
    // The first parameter added is the float slider, named from its type number, and sits at index
    // 1.
    EXPECT_EQ(table.find("p10"), 1);
    EXPECT_EQ(table.find("nothing"), -1);
}

// One rule for every type: exactly the count of numbers it takes, each inside its range.
TEST(ParamTable, CountAndRangeRules)
{
    ParamTable table;
    PF_ParamDef amount = Def(PF_Param_FLOAT_SLIDER, "Tint Amount");
    amount.u.float_slider.valid_min = 0;
    amount.u.float_slider.valid_max = 100;
    // Bounds come from valid_min and valid_max of the definition; the trailing numbers are each
    // parameter's index.
    table.add(amount);                                  // 1
    table.add(Def(PF_Param_COLOR, "Tint Colour"));      // 2
    PF_ParamDef choice = Def(PF_Param_POPUP, "Choice"); // 3
    choice.u.popup.num_choices = 3;
    table.add(choice);
    table.add(Def(PF_Param_CHECKBOX, "Check"));         // 4
    table.add(Def(PF_Param_ANGLE, "Turn"));             // 5
    table.add(Def(PF_Param_POINT, "Where"));            // 6
    table.add(Def(PF_Param_FLOAT_SLIDER, "Unbounded")); // 7
    PF_ParamDef count = Def(PF_Param_SLIDER, "Count");  // 8
    count.u.slider.valid_min = -5;
    count.u.slider.valid_max = 5;
    table.add(count);

    struct Case
    {
        PF_ParamIndex index;
        const char* text;
        // A case is accepted exactly when this text is empty; otherwise the error must contain it.
        const char* said; // empty: accepted
    } const cases[] = {
        {1, "0", ""},
        {1, "100", ""},
        {1, "1,2", "\"Tint Amount\" takes 1 number, not 2"},
        {1, "1e39", "\"Tint Amount\" takes numbers from 0 to 100, not 1e+39"},
        {1, "1e309", "from 0 to 100, not inf"},
        {1, "-0.5", "from 0 to 100, not -0.5"},
        {2, "1,2,3", ""},
        {2, "1,2,3,4", ""},
        {2, "1,2,3,4,5", "\"Tint Colour\" takes 3 or 4 numbers, not 5"},
        {2, "1,2", "takes 3 or 4 numbers, not 2"},
        {2, "255,256,0", "from 0 to 255, not 256"},
        {2, "0,0,-1", "from 0 to 255, not -1"},
        {3, "3", ""},
        {3, "4", "from 1 to 3, not 4"},
        {3, "0", "from 1 to 3, not 0"},
        {4, "2", "from 0 to 1, not 2"},
        {5, "-32768", ""},
        {5, "40000", "not 40000"},
        {6, "1,2,3", "takes 2 numbers, not 3"},
        {6, "1e6,0", "not 1e+06"},
        {7, "1e30", ""},
        {7, "1e39", "not 1e+39"},
        {8, "-5", ""},
        {8, "6", "from -5 to 5, not 6"},
        {8, "-inf", "not -inf"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.index) + "=" + c.text);
        std::string error;
        const bool accepted = table.setValueText(c.index, c.text, &error);
        EXPECT_EQ(accepted, *c.said == '\0') << error;
        if (!accepted)
        {
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
        }
    }
    // A refused value leaves the one before it.
    EXPECT_EQ(table[1].u.float_slider.value, 100);
    EXPECT_EQ(table[8].u.slider.value, -5);
}

TEST(ParamTable, KeysHoldFromTheirTimeOn)
{
    ParamTable table;
    table.add(Def(PF_Param_FLOAT_SLIDER, "Gain"));
    table.add(Def(PF_Param_LAYER, "Matte"));
    table[1].uu.id = 7;
    // Gives the parameter its base value 1, which holds before the first key.
    table.setValue(1, {1});
    PF_ParamDef two = table[1];
    two.u.float_slider.value = 2;
    PF_ParamDef three = table[1];
    three.u.float_slider.value = 3;
    // Keys in another time scale than the one asked in.
    table.setKey(1, 1, 5, two);   // 0.2 s
    table.setKey(1, 2, 5, three); // 0.4 s
    // Times are compared across scales: 4/25 is 0.16 s, before the 0.2 s key, so the base value 1
    // holds. 5/25 equals 0.2 s and gives 2. 9/25 is 0.36 s, still before the 0.4 s key.
    EXPECT_EQ(table.at(1, 4, 25).u.float_slider.value, 1);
    EXPECT_EQ(table.at(1, 5, 25).u.float_slider.value, 2);
    EXPECT_EQ(table.at(1, 9, 25).u.float_slider.value, 2);
    EXPECT_EQ(table.at(1, 100, 25).u.float_slider.value, 3);
    // The key gives the value only; the rest stays the parameter's own.
    EXPECT_EQ(table.at(1, 100, 25).uu.id, 7);
    EXPECT_STREQ(table.at(1, 100, 25).name, "Gain");
    // A key at the same time replaces the earlier one.
    table.setKey(1, 10, 25, three);
    EXPECT_EQ(table.at(1, 11, 25).u.float_slider.value, 3);

    auto matte = std::make_shared<World>(3, 2, 8, host::PixelOrder::ARGB);
    table.setLayerKey(2, 10, 25, matte);
    // A layer key holds only from its own time on, so a time just before it gives no world.
    EXPECT_EQ(table.layerAt(2, 9, 25), nullptr);
    EXPECT_EQ(table.layerAt(2, 10, 25), matte);

    // reset drops every added parameter and keeps only the layer at index 0.
    table.reset();
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].param_type, PF_Param_LAYER);
}

} // namespace
