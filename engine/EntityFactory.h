#pragma once

#include "engine/Factory.h"

#include <cstdint>
#include <map>
#include <tuple>
#include <utility>

// The resource table of one kind. Ids carry the kind tag in their top byte and a serial number
// (1 .. maxSerial) below it; a new resource always takes the smallest free serial, so released
// ids are handed out again.
//
// When every serial of the kind is taken, Create() inserts nothing and returns 0, the id that
// names no resource anywhere in the system; Context::InitResource then returns 0 as well.
//
// A kind declares its table after the class is complete, e.g.
//     class Texture { public: class Factory; ... };
//     class Texture::Factory : public EntityFactory<Texture, 0x04000000> {};
template <typename T, int tag, uint32_t maxSerial = 0xFFFFFFu>
class EntityFactory : public Factory
{
    static_assert((uint32_t(tag) & 0x00FFFFFFu) == 0, "a kind tag occupies the top byte only");
    static_assert(maxSerial >= 1 && maxSerial <= 0xFFFFFFu, "serials live in the lower 24 bits");

public:
    static constexpr uint32_t Tag = uint32_t(tag);
    static constexpr uint32_t MaxSerial = maxSerial;

    uint32_t Create() override
    {
        // Walk the taken ids in order: the first gap is the smallest free serial.
        uint32_t id = Tag + 1;
        for (auto it = m_Entities.lower_bound(id); it != m_Entities.end() && it->first == id; ++it)
            ++id;
        if (id - Tag > MaxSerial)
            return 0;
        // Built in place: resources own GL objects and need not be copyable or movable.
        m_Entities.emplace(std::piecewise_construct, std::forward_as_tuple(id), std::forward_as_tuple());
        return id;
    }

    void Delete(uint32_t id) override
    {
        m_Entities.erase(id);
    }

    // The resource with this id, or null.
    T* Find(uint32_t id)
    {
        auto it = m_Entities.find(id);
        return it == m_Entities.end() ? nullptr : &it->second;
    }

    std::map<uint32_t, T> m_Entities;
};
