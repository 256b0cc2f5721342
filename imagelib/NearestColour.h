#pragma once

#include "imagelib/Pixel32.h"

#include <cstdint>

namespace ImageLib {

// The nearest-colour rule shared by every road: the candidate with the smallest squared distance
// over all four lanes, summed as (alpha + red) + (green + blue) in single precision. The search
// starts at distance 1e6 with entry 0, and only a strictly smaller distance replaces the best, so
// the first of equally near candidates wins, a NaN distance never wins, and a colour that is 1e6
// or more from every candidate (or a set with no candidates) gives entry 0.
//
// The candidates are kept transposed, four at a time, so one vector operation measures four of
// them; each lane tracks the best of its own quarter of the candidates, and the quarters are joined
// at the end by distance and then by index, which gives exactly the sequential scan's answer.
class NearestColour
{
public:
    static constexpr uint32_t kMaxEntries = 256;

    NearestColour() = default;
    // entries must stay valid while the object is used; count is 0..256, and entries[0] must
    // exist even when count is 0, since it is the answer then.
    NearestColour(Pixel32 const* entries, uint32_t count);

    uint32_t NearestIndex(Pixel32 v) const;
    Pixel32 Nearest(Pixel32 v) const { return m_Entries[NearestIndex(v)]; }

    uint32_t Count() const { return m_Count; }
    Pixel32 const* Entries() const { return m_Entries; }

private:
    struct Group
    {
        Vec4f a, r, g, b;
    };

    template <uint32_t kGroups>
    uint32_t Search(Pixel32 v, uint32_t groups) const;

    Pixel32 const* m_Entries = nullptr;
    uint32_t m_Count = 0;
    uint32_t m_Groups = 0;
    Group m_Soa[kMaxEntries / 4];
};

} // namespace ImageLib
