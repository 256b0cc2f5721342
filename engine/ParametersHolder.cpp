#include "engine/ParametersHolder.h"

uint32_t ParametersHolder::GetNumParams() const
{
    return uint32_t(m_Params.size());
}

Parameter& ParametersHolder::GetParamByIdx(uint32_t index) const
{
    if (index < m_Params.size())
        return const_cast<Parameter&>(m_Params[index]);
    return Parameter::invalid;
}

Parameter& ParametersHolder::GetParamById(uint32_t id)
{
    auto it = m_ParamsById.find(id);
    return it == m_ParamsById.end() ? Parameter::invalid : *it->second;
}

void ParametersHolder::CloneFrom(ParametersHolder& source)
{
    if (&source == this)
        return;
    // Clear the index first: it points into the list that is about to go.
    m_ParamsById.clear();
    m_Params.clear();
    for (uint32_t i = 0; i < source.GetNumParams(); ++i)
        m_Params.push_back(source.GetParamByIdx(i));
    // Built after the last append so the pointers stay valid; a later duplicate id wins.
    for (Parameter& parameter : m_Params)
        m_ParamsById[parameter.m_Id] = &parameter;
}
