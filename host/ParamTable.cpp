/*
 * Keeps an effect instance's parameter definitions, their layer sources, and the keys that change
 * values over time. m_Defs and m_Layers grow together through reset() and add(), so one index
 * addresses both. Values set by number or text are checked against a per-type ValueRule before
 * they are written into the definition's union. Keys live in one list, marked as value or layer
 * keys. A lookup at a time takes the latest key at or before that time. Times are compared as
 * fractions by cross-multiplying, so keys given in different time scales still order correctly.
 */
#include "host/ParamTable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

namespace host
{

namespace
{

bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// Whether a / as <= b / bs for positive scales.
bool NotAfter(A_long a, A_u_long as, A_long b, A_u_long bs)
{
    // Cross-multiplying in 64 bits avoids overflow and division. For 1/2 against 3/4: 1*4 = 4 <=
    // 3*2 = 6, so 1/2 is not after 3/4.
    return static_cast<long long>(a) * static_cast<long long>(bs) <=
           static_cast<long long>(b) * static_cast<long long>(as);
}

bool SameTime(A_long a, A_u_long as, A_long b, A_u_long bs)
{
    // Equal as fractions even with different scales: 1/2 and 2/4 are the same time.
    return NotAfter(a, as, b, bs) && NotAfter(b, bs, a, as);
}

A_long Fixed(double v)
{
    // Converts to 16.16 fixed point by scaling by 65536 and rounding: 1.5 gives 98304.
    return static_cast<A_long>(std::lround(v * 65536.0));
}

// How many numbers a parameter's value takes and the range every one of them must lie in; whole
// numbers are rounded. No numbers at all: the parameter has no value to set.
struct ValueRule
{
    // The least and most count of numbers accepted; a rule with m_Most of 0 marks a type with no
    // settable value.
    std::size_t m_Least;
    std::size_t m_Most;
    double m_Low;
    double m_High;
};

// Values in 16.16 fixed point: what its 32 bits hold.
constexpr double kFixedLow = -32768.0;
// The whole-number range of the 16 integer bits, kept as the limit for angles and points.
constexpr double kFixedHigh = 32767.0;

ValueRule RuleFor(const PF_ParamDef& def)
{
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type)
    {
    case PF_Param_FLOAT_SLIDER:
        // A definition without a range of its own takes what its single-precision bounds hold.
        if (u.float_slider.valid_min < u.float_slider.valid_max)
            return {1, 1, u.float_slider.valid_min, u.float_slider.valid_max};
        // When the definition's bounds are not ordered (for example both zero), any finite float
        // is accepted.
        return {1, 1, -double(std::numeric_limits<float>::max()), double(std::numeric_limits<float>::max())};
    case PF_Param_SLIDER:
        if (u.slider.valid_min < u.slider.valid_max)
            return {1, 1, double(u.slider.valid_min), double(u.slider.valid_max)};
        return {1, 1, double(std::numeric_limits<A_long>::min()), double(std::numeric_limits<A_long>::max())};
    case PF_Param_ANGLE: return {1, 1, kFixedLow, kFixedHigh};
    case PF_Param_CHECKBOX: return {1, 1, 0, 1};
    case PF_Param_POPUP:
        // Choices start at 1. A popup that declares no choices accepts any choice up to the
        // largest A_short.
        return {1, 1, 1, double(u.popup.num_choices > 0 ? u.popup.num_choices : std::numeric_limits<A_short>::max())};
    case PF_Param_COLOR: return {3, 4, 0, 255};
    case PF_Param_POINT: return {2, 2, kFixedLow, kFixedHigh};
    // Any finite double is accepted; infinities fail the range check.
    case PF_Param_POINT_3D: return {3, 3, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    default: return {0, 0, 0, 0};
    }
}

std::string CountText(const ValueRule& rule)
{
    // Rule {3, 4} gives "3 or 4 numbers"; {2, 2} gives "2 numbers"; {1, 1} gives "1 number".
    std::string text = std::to_string(rule.m_Least);
    if (rule.m_Most != rule.m_Least)
        text += " or " + std::to_string(rule.m_Most);
    return text + (rule.m_Most == 1 ? " number" : " numbers");
}

std::string NumberText(double v)
{
    std::ostringstream text;
    text << v;
    return text.str();
}

} // namespace

ParamTable::ParamTable()
{
    reset();
}

void ParamTable::reset()
{
    m_Defs.clear();
    m_Layers.clear();
    m_Keys.clear();
    m_Texts.clear();
    // Index 0 is a zeroed layer definition with a null source, so parameter indices from the
    // module start at 1.
    PF_ParamDef input{};
    input.param_type = PF_Param_LAYER;
    m_Defs.push_back(input);
    m_Layers.push_back(nullptr);
}

// Points the label or choice text at an owned copy. A deque is used because adding to its end
// leaves the earlier strings where they are, so pointers already handed out stay valid.
void ParamTable::keepTexts(PF_ParamDef& def)
{
    const A_char** text = nullptr;
    switch (def.param_type)
    {
    case PF_Param_CHECKBOX: text = &def.u.checkbox.label; break;
    case PF_Param_POPUP: text = &def.u.popup.choices; break;
    case PF_Param_BUTTON: text = &def.u.button.label; break;
    default: break;
    }
    // The module's texts may not outlive the call that handed them over.
    if (text && *text)
    {
        m_Texts.emplace_back(*text);
        *text = m_Texts.back().c_str();
    }
}

void ParamTable::add(const PF_ParamDef& def)
{
    PF_ParamDef copy = def;
    // Forces a terminator, so find and error messages never read past the name field.
    copy.name[sizeof(copy.name) - 1] = '\0';
    keepTexts(copy);
    m_Defs.push_back(copy);
    m_Layers.push_back(nullptr);
}

PF_ParamIndex ParamTable::find(const std::string& name) const
{
    // Returns the first match. Index 0 has an empty name, so find("") gives 0.
    for (std::size_t i = 0; i < m_Defs.size(); ++i)
        if (std::string(m_Defs[i].name, strnlen(m_Defs[i].name, sizeof(m_Defs[i].name))) == name)
            return static_cast<PF_ParamIndex>(i);
    return -1;
}

bool ParamTable::setValue(PF_ParamIndex index, const std::vector<double>& values, std::string* error)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Defs.size())
        return Fail(error, "no parameter " + std::to_string(index));
    PF_ParamDef& def = m_Defs[static_cast<std::size_t>(index)];
    const ValueRule rule = RuleFor(def);
    const std::string which = "parameter " + std::to_string(index) + " \"" +
                              std::string(def.name, strnlen(def.name, sizeof(def.name))) + "\"";
    // Types such as layers and buttons fall here.
    if (rule.m_Most == 0)
        return Fail(error, which + " has no value to set");
    if (values.size() < rule.m_Least || values.size() > rule.m_Most)
        return Fail(error, which + " takes " + CountText(rule) + ", not " + std::to_string(values.size()));
    for (double v : values)
        if (!(v >= rule.m_Low && v <= rule.m_High))
            return Fail(error, which + " takes numbers from " + NumberText(rule.m_Low) + " to " +
                                   NumberText(rule.m_High) + ", not " + NumberText(v));

    auto whole = [](double v) { return static_cast<A_long>(std::lround(v)); };
    auto byte = [](double v) { return static_cast<A_u_char>(std::lround(v)); };
    switch (def.param_type)
    {
    case PF_Param_FLOAT_SLIDER: def.u.float_slider.value = values[0]; break;
    case PF_Param_SLIDER: def.u.slider.value = whole(values[0]); break;
    case PF_Param_ANGLE: def.u.angle.value = Fixed(values[0]); break;
    case PF_Param_CHECKBOX: def.u.checkbox.value = whole(values[0]); break;
    case PF_Param_POPUP: def.u.popup.value = whole(values[0]); break;
    case PF_Param_COLOR:
        // A missing fourth number leaves alpha opaque at 255; each channel is rounded, so 254.6
        // gives 255.
        def.u.color.value = PF_Pixel{values.size() > 3 ? byte(values[3]) : A_u_char(255), byte(values[0]),
                                     byte(values[1]), byte(values[2])};
        break;
    case PF_Param_POINT:
        def.u.point.x_value = Fixed(values[0]);
        def.u.point.y_value = Fixed(values[1]);
        break;
    case PF_Param_POINT_3D:
        def.u.point3d.x_value = values[0];
        def.u.point3d.y_value = values[1];
        def.u.point3d.z_value = values[2];
        break;
    default: break;
    }
    return true;
}

bool ParamTable::setValueText(PF_ParamIndex index, const std::string& text, std::string* error)
{
    std::vector<double> values;
    const char* at = text.c_str();
    while (true)
    {
        char* end = nullptr;
        // strtod skips leading spaces, so "1, 2" parses. An empty item, as in "1,,2" or a trailing
        // "1,", stops at the comma or the end without reading a digit and is refused.
        const double v = std::strtod(at, &end);
        // A number too large for a double reads as infinite and is refused by the range check
        // like any other number out of range.
        if (end == at || std::isnan(v))
            return Fail(error, "not a list of numbers: \"" + text + "\"");
        values.push_back(v);
        // Spaces after a number are skipped, so "1 ,2" is accepted too.
        while (*end == ' ')
            ++end;
        if (*end == '\0')
            break;
        if (*end != ',')
            return Fail(error, "not a list of numbers: \"" + text + "\"");
        at = end + 1;
    }
    return setValue(index, values, error);
}

void ParamTable::setKey(PF_ParamIndex index, A_long time, A_u_long scale, const PF_ParamDef& def)
{
    // A zero scale could not be compared as a fraction, so such keys are dropped silently, as are
    // bad indices.
    if (index < 0 || static_cast<std::size_t>(index) >= m_Defs.size() || scale == 0)
        return;
    const PF_ParamDef& base = m_Defs[static_cast<std::size_t>(index)];
    Key key{index, time, scale, def, false, nullptr};
    // Only the value is keyed; the definition stays the parameter's own.
    key.m_Def.param_type = base.param_type;
    keepTexts(key.m_Def);
    // A key at the same time replaces the earlier one, so 2/4 replaces a key set at 1/2. Layer
    // keys for the index are left alone.
    m_Keys.erase(std::remove_if(m_Keys.begin(), m_Keys.end(),
                                [&](const Key& k) {
                                    return k.m_Index == index && !k.m_IsLayer &&
                                           SameTime(k.m_Time, k.m_Scale, time, scale);
                                }),
                 m_Keys.end());
    m_Keys.push_back(key);
}

void ParamTable::setLayer(PF_ParamIndex index, std::shared_ptr<const World> source)
{
    if (index >= 0 && static_cast<std::size_t>(index) < m_Layers.size())
        m_Layers[static_cast<std::size_t>(index)] = std::move(source);
}

void ParamTable::setLayerKey(PF_ParamIndex index, A_long time, A_u_long scale, std::shared_ptr<const World> source)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Defs.size() || scale == 0)
        return;
    m_Keys.erase(std::remove_if(m_Keys.begin(), m_Keys.end(),
                                [&](const Key& k) {
                                    return k.m_Index == index && k.m_IsLayer &&
                                           SameTime(k.m_Time, k.m_Scale, time, scale);
                                }),
                 m_Keys.end());
    // A layer key carries an empty definition; only its source is read.
    m_Keys.push_back(Key{index, time, scale, PF_ParamDef{}, true, std::move(source)});
}

const ParamTable::Key* ParamTable::keyAt(PF_ParamIndex index, A_long time, A_u_long scale, bool layer) const
{
    const Key* best = nullptr;
    for (const Key& key : m_Keys)
    {
        // Skips other parameters, the other kind of key, and keys later than the asked time.
        if (key.m_Index != index || key.m_IsLayer != layer || !NotAfter(key.m_Time, key.m_Scale, time, scale))
            continue;
        // Keeps the latest qualifying key. With keys at 0/1 and 2/1, time 3/2 (1.5 s) picks the
        // key at 0.
        if (!best || NotAfter(best->m_Time, best->m_Scale, key.m_Time, key.m_Scale))
            best = &key;
    }
    return best;
}

PF_ParamDef ParamTable::at(PF_ParamIndex index, A_long time, A_u_long scale) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Defs.size())
        return PF_ParamDef{};
    PF_ParamDef def = m_Defs[static_cast<std::size_t>(index)];
    // A zero scale skips the keys and gives the value for times without a key.
    if (scale != 0)
        if (const Key* key = keyAt(index, time, scale, false))
            def.u = key->m_Def.u;
    return def;
}

std::shared_ptr<const World> ParamTable::layerAt(PF_ParamIndex index, A_long time, A_u_long scale) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Layers.size())
        return nullptr;
    if (scale != 0)
        if (const Key* key = keyAt(index, time, scale, true))
            return key->m_Layer;
    // With no layer key at or before the time, the source set by setLayer applies, which may be
    // null.
    return m_Layers[static_cast<std::size_t>(index)];
}

} // namespace host
