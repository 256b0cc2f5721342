#pragma once

#include "engine/Parameter.h"

#include <cstdint>
#include <map>
#include <vector>

// An ordered list of parameters with an index by id. Base of Context (which reads its Parameter
// table instead) and of Sequence (which holds real copies). Never destroyed through this type.
class ParametersHolder
{
public:
    virtual uint32_t GetNumParams() const;
    virtual Parameter& GetParamByIdx(uint32_t index) const;

    Parameter& GetParamById(uint32_t id);

    // Replaces the list with copies of the source's parameters, in the source's index order.
    void CloneFrom(ParametersHolder& source);

    std::vector<Parameter> m_Params;
    std::map<uint32_t, Parameter*> m_ParamsById;

protected:
    ParametersHolder() = default;
    ~ParametersHolder() = default;
    // The id index points into m_Params, so a plain copy would point into the wrong list.
    ParametersHolder(ParametersHolder const&) = delete;
    ParametersHolder& operator=(ParametersHolder const&) = delete;
};
