#include "imagelib/NearestColour.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ImageLib
{

NearestColour::NearestColour(Pixel32 const* entries, uint32_t count)
    : m_Entries(entries), m_Count(std::min(count, kMaxEntries)), m_Groups((m_Count + 3) / 4)
{
    // Padding candidates hold NaN in every lane but alpha: their distance is NaN, which never
    // wins. Their alpha copies candidate 0's so that it does not spoil a shared alpha.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    m_Alpha = m_Count > 0 ? entries[0].v[0] : 0.0f;
    m_SameAlpha = m_Count > 0;
    for (uint32_t i = 0; i < m_Groups * 4; ++i)
    {
        Group& group = m_Soa[i / 4];
        Pixel32 e = i < m_Count ? entries[i] : Pixel32(m_Alpha, nan, nan, nan);
        group.a[i % 4] = e.v[0];
        group.r[i % 4] = e.v[1];
        group.g[i % 4] = e.v[2];
        group.b[i % 4] = e.v[3];
        // Bit for bit: -0.0 and 0.0 measure the same, but NaN alphas must not count as equal.
        float const alpha = e.v[0];
        m_SameAlpha = m_SameAlpha && std::memcmp(&alpha, &m_Alpha, sizeof(float)) == 0;
    }
}

} // namespace ImageLib
