#include "host/FramePoints.h"

#include <cmath>
#include <limits>

namespace host
{

namespace
{

// A 16.16 value times num / den, rounded to the nearest and held to what 32 bits hold. A ratio
// without a positive numerator and denominator leaves the value as it is.
PF_Fixed Scaled(PF_Fixed value, long long num, long long den)
{
    if (num <= 0 || den <= 0)
        return value;
    const double scaled = std::round(double(value) * double(num) / double(den));
    constexpr double low = std::numeric_limits<PF_Fixed>::min();
    constexpr double high = std::numeric_limits<PF_Fixed>::max();
    return static_cast<PF_Fixed>(scaled < low ? low : scaled > high ? high : scaled);
}

PF_ParamDef ScaledPoint(PF_ParamDef def, long long xNum, long long xDen, long long yNum, long long yDen)
{
    if (def.param_type != PF_Param_POINT)
        return def;
    def.u.point.x_value = Scaled(def.u.point.x_value, xNum, xDen);
    def.u.point.y_value = Scaled(def.u.point.y_value, yNum, yDen);
    return def;
}

} // namespace

PF_ParamDef InFramePixels(PF_ParamDef def, PF_RationalScale x, PF_RationalScale y)
{
    return ScaledPoint(def, x.num, x.den, y.num, y.den);
}

PF_ParamDef InLayerPixels(PF_ParamDef def, PF_RationalScale x, PF_RationalScale y)
{
    return ScaledPoint(def, x.den, x.num, y.den, y.num);
}

} // namespace host
