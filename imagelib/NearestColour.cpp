#include "imagelib/NearestColour.h"

#include <algorithm>
#include <limits>

namespace ImageLib {

NearestColour::NearestColour(Pixel32 const* entries, uint32_t count)
    : m_Entries(entries)
    , m_Count(std::min(count, kMaxEntries))
    , m_Groups((m_Count + 3) / 4)
{
    // Padding lanes hold NaN: their distance is NaN, which never wins.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    for (uint32_t i = 0; i < m_Groups * 4; ++i) {
        Group& group = m_Soa[i / 4];
        Pixel32 e = i < m_Count ? entries[i] : Pixel32(nan, nan, nan, nan);
        group.a[i % 4] = e.v[0];
        group.r[i % 4] = e.v[1];
        group.g[i % 4] = e.v[2];
        group.b[i % 4] = e.v[3];
    }
}

template <uint32_t kGroups>
inline uint32_t NearestColour::Search(Pixel32 v, uint32_t groups) const
{
    // kGroups, when not 0, is the group count known when compiling, which lets small palettes
    // unroll completely.
    uint32_t const n = kGroups != 0 ? kGroups : groups;
    Vec4f const va = Simd::Splat(v.v[0]);
    Vec4f const vr = Simd::Splat(v.v[1]);
    Vec4f const vg = Simd::Splat(v.v[2]);
    Vec4f const vb = Simd::Splat(v.v[3]);
    Vec4f best = Simd::Splat(1e6f);
    Vec4i bestIdx = Simd::SplatInt(0);
    Vec4i idx = Vec4i{0, 1, 2, 3};
    Vec4i const step = Simd::SplatInt(4);
    for (uint32_t i = 0; i < n; ++i) {
        Group const& g = m_Soa[i];
        Vec4f const da = va - g.a;
        Vec4f const dr = vr - g.r;
        Vec4f const dg = vg - g.g;
        Vec4f const db = vb - g.b;
        Vec4f const d = (da * da + dr * dr) + (dg * dg + db * db);
        Vec4i const nearer = d < best;
        best = Simd::MinKeep(d, best);
        bestIdx = Simd::Select(nearer, idx, bestIdx);
        idx += step;
    }
    // Lanes that never found anything keep 1e6 and index 0; if all of them did, the answer is 0.
    float m = best[0];
    int32_t pick = bestIdx[0];
    for (int lane = 1; lane < 4; ++lane) {
        if (best[lane] < m || (best[lane] == m && bestIdx[lane] < pick)) {
            m = best[lane];
            pick = bestIdx[lane];
        }
    }
    return uint32_t(pick);
}

uint32_t NearestColour::NearestIndex(Pixel32 v) const
{
    switch (m_Groups) {
    case 1: return Search<1>(v, 1);
    case 2: return Search<2>(v, 2);
    case 4: return Search<4>(v, 4);
    default: return Search<0>(v, m_Groups);
    }
}

} // namespace ImageLib
