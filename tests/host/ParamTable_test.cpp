#include "host/ParamTable.h"

#include <cstring>

#include <gtest/gtest.h>

namespace
{

using host::ParamTable;
using host::World;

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
    EXPECT_EQ(table[2].u.angle.value, -90 * 65536);
    EXPECT_TRUE(table.setValueText(3, "1"));
    EXPECT_EQ(table[3].u.checkbox.value, 1);
    EXPECT_TRUE(table.setValueText(4, "2"));
    EXPECT_EQ(table[4].u.popup.value, 2);
    EXPECT_TRUE(table.setValueText(5, "255, 128.4, 300"));
    const PF_Pixel colour = table[5].u.color.value;
    EXPECT_EQ(colour.alpha, 255);
    EXPECT_EQ(colour.red, 255);
    EXPECT_EQ(colour.green, 128);
    EXPECT_EQ(colour.blue, 255);
    EXPECT_TRUE(table.setValueText(6, "100.5,-2.25"));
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
    EXPECT_EQ(table.find("p10"), 1);
    EXPECT_EQ(table.find("nothing"), -1);
}

TEST(ParamTable, KeysHoldFromTheirTimeOn)
{
    ParamTable table;
    table.add(Def(PF_Param_FLOAT_SLIDER, "Gain"));
    table.add(Def(PF_Param_LAYER, "Matte"));
    table[1].uu.id = 7;
    table.setValue(1, {1});
    PF_ParamDef two = table[1];
    two.u.float_slider.value = 2;
    PF_ParamDef three = table[1];
    three.u.float_slider.value = 3;
    // Keys in another time scale than the one asked in.
    table.setKey(1, 1, 5, two);   // 0.2 s
    table.setKey(1, 2, 5, three); // 0.4 s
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
    EXPECT_EQ(table.layerAt(2, 9, 25), nullptr);
    EXPECT_EQ(table.layerAt(2, 10, 25), matte);

    table.reset();
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].param_type, PF_Param_LAYER);
}

} // namespace
