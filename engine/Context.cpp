/*
 * Holds the one process-wide context, built on first use by Current(). Init fills one factory
 * table per resource kind, keyed by its tag, creates sequence 0 and resets the memory budget;
 * Release undoes all of this and must run before Init can build again. Sequences live in slots
 * whose indices stay fixed. Resource lookups go through the table of the id's kind, and parameters
 * look first in the current sequence.
 */
#include "engine/Context.h"

#include "engine/Utils.h"

#include <iterator>

namespace
{

// Shader names are wide text; error messages are bytes. A name that is not valid text shows its
// ASCII characters and a '?' for everything else rather than nothing.
std::string NarrowName(std::wstring const& name)
{
    std::string narrow = Utils::FileSystemBytes(name);
    // An empty result from a non-empty name means the conversion failed, so the name is rebuilt
    // character by character; an empty name stays empty.
    if (!narrow.empty() || name.empty())
        return narrow;
    for (wchar_t c : name)
        narrow += (c > 0 && c < 128) ? char(c) : '?';
    return narrow;
}

} // namespace

Context& Context::Current()
{
    static Context current;
    return current;
}

Context::Context() = default;

Context::~Context()
{
    Release();
}

void Context::Init()
{
    m_Factories[Parameter::Factory::Tag] = new Parameter::Factory();
    m_Factories[RenderTarget::Factory::Tag] = new RenderTarget::Factory();
    m_Factories[Texture::Factory::Tag] = new Texture::Factory();
    m_Factories[Shader::Factory::Tag] = new Shader::Factory();
    m_Factories[Surface::Factory::Tag] = new Surface::Factory();
    // The vector is empty here, so CreateSequence puts the first sequence in slot 0, the slot this
    // index names.
    m_CurrentSequence = 0;
    uint32_t index = CreateSequence();
    Sequence& sequence = *m_Sequences[index];
    sequence.m_RenderTargets[0] = sequence.m_RenderTargets[1] = 0;
    sequence.m_InputTextures[0] = sequence.m_InputTextures[1] = 0;
    sequence.m_Time = 0.0;
    sequence.m_CurrentTarget = 0;
    sequence.m_CameraDistance = 0.0f;
    m_ResourceBudget.reset(ResourceBudget::ConfiguredLimit());
    m_Initialised = true;
}

void Context::Release()
{
    if (!m_Initialised)
        return;
    for (Sequence* sequence : m_Sequences)
        delete sequence;
    // Highest tag first: surfaces go before the textures they may borrow pixels from, so nothing
    // is copied on the way out.
    for (auto it = m_Factories.rbegin(); it != m_Factories.rend(); ++it)
        delete it->second;
    m_Factories.clear();
    m_Sequences.clear();
    m_ResourceBudget.reset(m_ResourceBudget.limit());
    m_Initialised = false;
}

uint32_t Context::CreateSequence()
{
    auto* sequence = new Sequence(this);
    sequence->Init();
    // The first slot that ReleaseSequence emptied is reused, so the indices of live sequences
    // never move; with slots {A, null, C} the new sequence takes index 1.
    for (size_t i = 0; i < m_Sequences.size(); ++i)
    {
        if (!m_Sequences[i])
        {
            m_Sequences[i] = sequence;
            return uint32_t(i);
        }
    }
    m_Sequences.push_back(sequence);
    return uint32_t(m_Sequences.size() - 1);
}

void Context::ReleaseSequence(uint32_t index)
{
    // An index out of range is ignored; releasing the same index twice deletes a null pointer the
    // second time, which does nothing.
    if (index >= m_Sequences.size())
        return;
    delete m_Sequences[index];
    m_Sequences[index] = nullptr;
}

Sequence* Context::GetCurrentSequence() const
{
    // An emptied slot holds null, so that slot also gives null here.
    return m_CurrentSequence < m_Sequences.size() ? m_Sequences[m_CurrentSequence] : nullptr;
}

std::string Context::GetErrors() const
{
    std::string errors;
    auto* shaders = table<Shader>();
    if (!shaders)
        return errors;
    for (auto const& entry : shaders->m_Entities)
    {
        Shader const& shader = entry.second;
        if (shader.m_Error.empty())
            continue;
        errors += "Shader \"";
        errors += NarrowName(shader.m_Name);
        errors += "\"\n";
        errors += shader.m_Error;
        errors += '\n';
    }
    return errors;
}

uint32_t Context::GetNumParams() const
{
    auto* parameters = table<Parameter>();
    return parameters ? uint32_t(parameters->m_Entities.size()) : 0;
}

Parameter& Context::GetParamByIdx(uint32_t index) const
{
    auto* parameters = table<Parameter>();
    // An index out of range gives the shared Parameter::invalid instead of failing.
    if (!parameters || index >= parameters->m_Entities.size())
        return Parameter::invalid;
    return std::next(parameters->m_Entities.begin(), index)->second;
}

Factory* Context::GetFactory(uint32_t id) const
{
    // Only the top byte, the kind's tag, picks the table; id 0x03000007 is looked up as
    // 0x03000000.
    auto it = m_Factories.find(id & 0xFF000000u);
    return it == m_Factories.end() ? nullptr : it->second;
}

bool Context::FitsScriptMemory(uint64_t bytes) const
{
    // Before Init the budget is not in force, so only the configured limit bounds the request.
    if (!m_Initialised)
        return bytes <= ResourceBudget::ConfiguredLimit();
    return m_ResourceBudget.fits(bytes);
}

template <>
Parameter& Context::GetResource<Parameter>(uint32_t id)
{
    if (Sequence* sequence = GetCurrentSequence())
    {
        Parameter& copy = sequence->GetParamById(id);
        // An id of 0 means the sequence has no copy of this parameter, so the context's own table
        // answers.
        if (copy.m_Id != 0)
            return copy;
    }
    auto* parameters = table<Parameter>();
    Parameter* parameter = parameters ? parameters->Find(id) : nullptr;
    return parameter ? *parameter : Parameter::invalid;
}
