#pragma once
// The host's parameters of one effect instance: index 0 is the input layer, the rest are the
// definitions the module added at PARAMS_SETUP, in order. Each holds a value for all times and may
// hold keys: from a key's time on (until the next key) the parameter takes the key's value.
// Layer parameters show a source world at full resolution; check-outs hand out a world made from
// it in the frame's depth, order and downsampling.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/World.h"
#include "sdk/Params.h"

namespace host
{

class ParamTable
{
public:
    ParamTable();

    // Back to the input layer alone; layer sources and keys go too.
    void reset();
    // Appends a copy; the texts the definition points at are copied as well.
    void add(const PF_ParamDef& def);

    std::size_t size() const
    {
        return m_Defs.size();
    }
    PF_ParamDef& operator[](std::size_t index)
    {
        return m_Defs[index];
    }
    const PF_ParamDef& operator[](std::size_t index) const
    {
        return m_Defs[index];
    }
    // The value at times without a key.
    std::vector<PF_ParamDef>& defs()
    {
        return m_Defs;
    }

    // Host index by the parameter's name (as added, or as a UI update renamed it); -1 when none.
    PF_ParamIndex find(const std::string& name) const;

    // Sets the value at times without a key, from numbers read by the parameter's type:
    //   FLOAT_SLIDER, SLIDER: value within the definition's valid range (when it gives one);
    //   ANGLE: degrees; CHECKBOX: 0 or 1; POPUP: choice (1 to the number of choices);
    //   COLOR: red, green, blue[, alpha] on 0..255; POINT: x, y in pixels; POINT_3D: x, y, z.
    // Angles and points must fit 16.16 fixed point. Whole-number values are rounded.
    // False, with the reason in *error, for a bad index, a type without a value, more or fewer
    // numbers than the type takes, or a number outside the range.
    bool setValue(PF_ParamIndex index, const std::vector<double>& values, std::string* error = nullptr);
    // The same from text: numbers separated by commas.
    bool setValueText(PF_ParamIndex index, const std::string& text, std::string* error = nullptr);

    // From `time` / `scale` seconds on, the parameter takes the value in def's union; the rest of the
    // definition stays the parameter's own.
    void setKey(PF_ParamIndex index, A_long time, A_u_long scale, const PF_ParamDef& def);

    // A layer parameter's source; null shows no layer. Index 0 is the input layer.
    void setLayer(PF_ParamIndex index, std::shared_ptr<const World> source);
    void setLayerKey(PF_ParamIndex index, A_long time, A_u_long scale, std::shared_ptr<const World> source);

    // The definition at a time, its layer union not filled in (see layerAt).
    PF_ParamDef at(PF_ParamIndex index, A_long time, A_u_long scale) const;
    // A layer parameter's source at a time; null for none.
    std::shared_ptr<const World> layerAt(PF_ParamIndex index, A_long time, A_u_long scale) const;

private:
    struct Key
    {
        PF_ParamIndex m_Index;
        A_long m_Time;
        A_u_long m_Scale;
        PF_ParamDef m_Def;
        bool m_IsLayer;
        std::shared_ptr<const World> m_Layer;
    };

    const Key* keyAt(PF_ParamIndex index, A_long time, A_u_long scale, bool layer) const;
    void keepTexts(PF_ParamDef& def);

    std::vector<PF_ParamDef> m_Defs;
    std::vector<std::shared_ptr<const World>> m_Layers;
    std::vector<Key> m_Keys;
    // Owned copies of the texts the module's definitions pointed at.
    std::deque<std::string> m_Texts;
};

} // namespace host
