#include "host/FramePoints.h"

#include <climits>

#include <gtest/gtest.h>

namespace
{

using host::InFramePixels;
using host::InLayerPixels;

PF_ParamDef Point(PF_Fixed x, PF_Fixed y)
{
    PF_ParamDef def{};
    def.param_type = PF_Param_POINT;
    def.u.point.x_value = x;
    def.u.point.y_value = y;
    def.u.point.x_default = x;
    return def;
}

TEST(FramePoints, PointsScaleByTheirOwnAxisBothWays)
{
    struct Case
    {
        PF_RationalScale x, y;
        PF_Fixed layerX, layerY, frameX, frameY;
    } const cases[] = {
        {{1, 1}, {1, 1}, 80 << 16, 48 << 16, 80 << 16, 48 << 16},
        {{1, 2}, {1, 4}, 80 << 16, -(48 << 16), 40 << 16, -(12 << 16)},
        // Half a 16.16 step rounds to the nearest; what cannot be a ratio leaves the value alone.
        {{1, 2}, {0, 2}, 3, 5, 2, 5},
        // Scaled up again, a value stays within what 32 bits hold.
        {{2, 1}, {2, 1}, INT_MAX, INT_MIN, INT_MAX, INT_MIN},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x.den) + "," + std::to_string(c.y.den));
        PF_ParamDef const frame = InFramePixels(Point(c.layerX, c.layerY), c.x, c.y);
        EXPECT_EQ(frame.u.point.x_value, c.frameX);
        EXPECT_EQ(frame.u.point.y_value, c.frameY);
        EXPECT_EQ(frame.u.point.x_default, c.layerX);
    }
    // What the module hands back at a downsample is kept in full-resolution pixels.
    PF_ParamDef const back = InLayerPixels(Point(40 << 16, -(12 << 16)), {1, 2}, {1, 4});
    EXPECT_EQ(back.u.point.x_value, 80 << 16);
    EXPECT_EQ(back.u.point.y_value, -(48 << 16));
}

TEST(FramePoints, OtherTypesPassUnchanged)
{
    for (PF_ParamType type : {PF_Param_POINT_3D, PF_Param_FLOAT_SLIDER, PF_Param_ANGLE})
    {
        PF_ParamDef def = Point(80 << 16, 48 << 16);
        def.param_type = type;
        PF_ParamDef const handed = InFramePixels(def, {1, 2}, {1, 2});
        EXPECT_EQ(handed.u.point.x_value, 80 << 16) << type;
    }
}

} // namespace
