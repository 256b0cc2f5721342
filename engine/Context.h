#pragma once

#include "engine/Factory.h"
#include "engine/Parameter.h"
#include "engine/ParametersHolder.h"
#include "engine/RenderTarget.h"
#include "engine/ResourceBudget.h"
#include "engine/Sequence.h"
#include "engine/Shader.h"
#include "engine/Surface.h"
#include "engine/Texture.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Owns everything the effect script creates, one resource table per kind, and the sequences of
// the effect instances. The script holds ids, never pointers: the top byte of an id names the kind
// (the table's tag), the lower 24 bits the serial within the kind.
class Context : public ParametersHolder
{
public:
    static Context& Current();

    Context();
    virtual ~Context();
    Context(Context const&) = delete;
    Context& operator=(Context const&) = delete;

    // Creates the five empty tables and sequence 0. Called only when not initialised.
    void Init();
    // Destroys every sequence and every resource. Does nothing when not initialised.
    void Release();

    uint32_t CreateSequence();
    void ReleaseSequence(uint32_t index);
    // The current sequence, or null when m_CurrentSequence names no live sequence.
    Sequence* GetCurrentSequence() const;

    // "Shader \"name\"\n<error text>\n" for every shader with an error, in ascending id order.
    std::string GetErrors() const;

    // The Parameter table, read in ascending id order.
    uint32_t GetNumParams() const override;
    Parameter& GetParamByIdx(uint32_t index) const override;

    // The table of the id's kind, or null (kinds without a table, or no context initialised).
    Factory* GetFactory(uint32_t id) const;

    // Whether bytes more fit the script's memory budget: beside what the script's resources hold once
    // the budget is in force, else within the limit it will have (content read before set-up).
    bool FitsScriptMemory(uint64_t bytes) const;

    // Creates a T, runs its init step with args and returns its id; a failed init step still
    // returns the id. 0 when there is no table of the kind or its serials are exhausted.
    template <typename T, typename... Args>
    uint32_t InitResource(Args&&... args);

    // The T with this id, or T::invalid. For parameters the current sequence's copy comes first.
    template <typename T>
    T& GetResource(uint32_t id);

    std::map<uint32_t, Factory*> m_Factories;
    std::vector<Sequence*> m_Sequences;
    uint32_t m_CurrentSequence = 0;
    std::wstring m_BasePath;
    uint32_t m_CompWidth = 0;
    uint32_t m_CompHeight = 0;
    float m_CompPixelAspect = 1.0f;
    bool m_Initialised = false;
    // What the script's own resources may hold together; reset with its limit by Init and Release.
    ResourceBudget m_ResourceBudget;

private:
    template <typename T>
    typename T::Factory* table() const;
};

// The init step of each resource kind, chosen by InitResource from the arguments it receives.
namespace ContextInit
{
inline void Run(Parameter& parameter, char const* name, uint32_t type, char const* uiName)
{
    parameter.Init(name, Parameter::Type(type), uiName);
}
inline void Run(Texture& texture, uint32_t width, uint32_t height, uint32_t bpc)
{
    texture.init(width, height, bpc, true);
}
inline void Run(Texture& texture, char const* path)
{
    texture.load(path ? path : "");
}
inline void Run(RenderTarget& target, uint32_t width, uint32_t height, uint32_t bpc)
{
    target.init(width, height, bpc);
}
inline void Run(Shader& shader, char const* name, char const* source)
{
    shader.init(name ? name : "", source ? source : "");
}
inline void Run(Surface& surface, uint32_t width, uint32_t height, uint32_t bpc)
{
    surface.init(width, height, bpc, true);
}
inline void Run(Parameter& parameter, std::string const& name, uint32_t type, std::string const& uiName)
{
    parameter.Init(name.c_str(), Parameter::Type(type), uiName.c_str());
}
inline void Run(Texture& texture, std::string const& path)
{
    texture.load(path);
}
inline void Run(Shader& shader, std::string const& name, std::string const& source)
{
    shader.init(name, source);
}
} // namespace ContextInit

template <typename T>
typename T::Factory* Context::table() const
{
    auto it = m_Factories.find(T::Factory::Tag);
    return it == m_Factories.end() ? nullptr : static_cast<typename T::Factory*>(it->second);
}

template <typename T, typename... Args>
uint32_t Context::InitResource(Args&&... args)
{
    auto* factory = table<T>();
    if (!factory)
        return 0;
    uint32_t id = factory->Create();
    T* resource = factory->Find(id);
    if (!resource)
        return 0;
    ContextInit::Run(*resource, std::forward<Args>(args)...);
    return id;
}

template <typename T>
T& Context::GetResource(uint32_t id)
{
    auto* factory = table<T>();
    T* resource = factory ? factory->Find(id) : nullptr;
    return resource ? *resource : T::invalid;
}

template <>
Parameter& Context::GetResource<Parameter>(uint32_t id);
