#pragma once

#include "engine/Factory.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <set>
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
        // Ids below m_Next are taken except those in m_Freed, so the smallest free serial is the
        // first of m_Freed, or m_Next: no walk over the taken ids, however many there are.
        uint32_t id = 0;
        while (!m_Freed.empty() && id == 0)
        {
            uint32_t const freed = *m_Freed.begin();
            m_Freed.erase(m_Freed.begin());
            if (!m_Entities.count(freed))
                id = freed;
        }
        if (id == 0)
        {
            // Past entries that were put in the table directly, not through Create.
            for (auto it = m_Entities.lower_bound(m_Next); it != m_Entities.end() && it->first == m_Next; ++it)
                ++m_Next;
            if (m_Next - Tag > MaxSerial)
                return 0;
            id = m_Next++;
        }
        // Built in place: resources own GL objects and need not be copyable or movable.
        m_Entities.emplace(std::piecewise_construct, std::forward_as_tuple(id), std::forward_as_tuple());
        return id;
    }

    void Delete(uint32_t id) override
    {
        if (m_Entities.erase(id) == 0)
            return;
        if (id + 1 != m_Next)
        {
            m_Freed.insert(id);
            return;
        }
        // The highest id went: the free ids just below it join the untaken ones above.
        m_Next = id;
        while (!m_Freed.empty() && *m_Freed.rbegin() + 1 == m_Next)
        {
            m_Next = *m_Freed.rbegin();
            m_Freed.erase(std::prev(m_Freed.end()));
        }
    }

    // The resource with this id, or null.
    T* Find(uint32_t id)
    {
        auto it = m_Entities.find(id);
        return it == m_Entities.end() ? nullptr : &it->second;
    }

    std::map<uint32_t, T> m_Entities;

private:
    // The free ids below m_Next, and the lowest id never taken or free again above every taken one.
    std::set<uint32_t> m_Freed;
    uint32_t m_Next = Tag + 1;
};
