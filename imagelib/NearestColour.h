#pragma once

#include "imagelib/Pixel32.h"

#include <cstdint>

namespace ImageLib
{

// The nearest-colour rule shared by every road: the candidate with the smallest squared distance
// over all four lanes, summed as (alpha + red) + (green + blue) in single precision. The search
// starts at distance 1e6 with entry 0, and only a strictly smaller distance replaces the best, so
// the first of equally near candidates wins, a NaN distance never wins, and a colour that is 1e6
// or more from every candidate (or a set with no candidates) gives entry 0.
//
// It is a linear scan over the candidates, kept transposed so that one vector operation measures
// four of them at once. Lane i keeps the earliest of its own nearest candidates (i, i + 4, ...);
// the lanes are joined by distance and then by index, which gives exactly the sequential answer.
class NearestColour
{
public:
    static constexpr uint32_t kMaxEntries = 256;

    NearestColour() = default;
    // entries must stay valid while the object is used; count is 0..256, and entries[0] must
    // exist even when count is 0, since it is the answer then.
    NearestColour(Pixel32 const* entries, uint32_t count);

    // Always inlined: it is the inner step of every road, and the dispatch on the set's size is
    // then a branch that the processor predicts every time.
    __attribute__((always_inline)) inline uint32_t NearestIndex(Pixel32 v) const;
    __attribute__((always_inline)) Pixel32 Nearest(Pixel32 v) const
    {
        return m_Entries[NearestIndex(v)];
    }

    uint32_t Count() const
    {
        return m_Count;
    }
    Pixel32 const* Entries() const
    {
        return m_Entries;
    }

private:
    // Four candidates, transposed.
    struct Group
    {
        Vec4f a, r, g, b;
    };

    template <uint32_t kGroups, bool kSameAlpha>
    __attribute__((always_inline)) inline uint32_t Scan(Pixel32 v) const;

    Pixel32 const* m_Entries = nullptr;
    uint32_t m_Count = 0;
    uint32_t m_Groups = 0;
    // Set when every candidate has the same alpha (bit for bit): then the alpha term is the same
    // for all of them and is worked out once per colour instead of once per candidate.
    bool m_SameAlpha = false;
    float m_Alpha = 0.0f;
    Group m_Soa[kMaxEntries / 4];
};

template <uint32_t kGroups, bool kSameAlpha>
inline uint32_t NearestColour::Scan(Pixel32 v) const
{
    // kGroups, when not 0, is the group count known when compiling, which lets small palettes
    // unroll completely. Indices are tracked as floats (exact far beyond 256) so that the final
    // join can use float minima and stay free of branches.
    uint32_t const n = kGroups != 0 ? kGroups : m_Groups;
    Vec4f const va = Simd::Splat(v.v[0]);
    Vec4f const vr = Simd::Splat(v.v[1]);
    Vec4f const vg = Simd::Splat(v.v[2]);
    Vec4f const vb = Simd::Splat(v.v[3]);
    float const sharedDa = v.v[0] - m_Alpha;
    Vec4f const sharedA2 = Simd::Splat(sharedDa * sharedDa);
    Vec4f best = Simd::Splat(1e6f);
    Vec4f bestIdx = Simd::Splat(0.0f);
    Vec4f idx = Vec4f{0.0f, 1.0f, 2.0f, 3.0f};
    Vec4f const step = Simd::Splat(4.0f);
    for (uint32_t i = 0; i < n; ++i)
    {
        Group const& g = m_Soa[i];
        Vec4f a2;
        if (kSameAlpha)
        {
            a2 = sharedA2;
        }
        else
        {
            Vec4f const da = va - g.a;
            a2 = da * da;
        }
        Vec4f const dr = vr - g.r;
        Vec4f const dg = vg - g.g;
        Vec4f const db = vb - g.b;
        Vec4f const d = (a2 + dr * dr) + (dg * dg + db * db);
        Vec4i const nearer = d < best;
        best = Simd::MinKeep(d, best);
        bestIdx = Simd::Select(nearer, idx, bestIdx);
        idx += step;
    }
    // Each lane holds the earliest of its own nearest entries, or 1e6 and index 0 when it found
    // none (then every lane does, and the answer is 0). Padding lanes measure NaN and never win.
    Vec4f const m = Simd::HorizontalMin(best);
    Vec4f const candidates = Simd::Select(best == m, bestIdx, Simd::Splat(1e9f));
    return uint32_t(Simd::HorizontalMin(candidates)[0]);
}

inline uint32_t NearestColour::NearestIndex(Pixel32 v) const
{
    if (m_SameAlpha)
    {
        switch (m_Groups)
        {
        case 1: return Scan<1, true>(v);
        case 2: return Scan<2, true>(v);
        case 3: return Scan<3, true>(v);
        case 4: return Scan<4, true>(v);
        default: return Scan<0, true>(v);
        }
    }
    switch (m_Groups)
    {
    case 1: return Scan<1, false>(v);
    case 2: return Scan<2, false>(v);
    case 3: return Scan<3, false>(v);
    case 4: return Scan<4, false>(v);
    default: return Scan<0, false>(v);
    }
}

} // namespace ImageLib
