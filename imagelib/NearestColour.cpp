#include "imagelib/NearestColour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ImageLib
{
namespace
{

// The candidates of from[0..n) that may be the nearest one to some colour in the box lo..hi, for
// an alpha term (the same for all of them) of at most maxAlphaTerm, in their order. Worked in
// double precision, where the distances are exact to far better than the single-precision
// rounding of the scan, which moves a distance by less than 4e-7 of itself. With d the true
// squared colour distance and a the alpha term, the scan measures (a + d) within that share; so a
// candidate whose nearest point of the box is farther than the farthest point of the box from
// another candidate, by the margins below (1e-5 of each, 2e-5 of the largest alpha term and an
// absolute one for underflow), is measured strictly farther than that other candidate at every
// colour of the box, and can never be the answer there.
uint32_t Survivors(Pixel32 const* entries, uint8_t const* from, uint32_t n, double const lo[3], double const hi[3],
                   double maxAlphaTerm, uint8_t* out)
{
    double bestWorst = std::numeric_limits<double>::infinity();
    double nearest[NearestColour::kMaxEntries];
    for (uint32_t i = 0; i < n; ++i)
    {
        Pixel32 const& e = entries[from[i]];
        double near = 0.0, far = 0.0;
        for (int c = 0; c < 3; ++c)
        {
            double const x = e.v[c + 1];
            double const below = lo[c] - x, above = x - hi[c];
            double const gap = std::max(std::max(below, above), 0.0);
            near += gap * gap;
            far += std::max(below * below, above * above);
        }
        nearest[i] = near;
        bestWorst = std::min(bestWorst, far);
    }
    double const share = 2e-6;
    double const limit = bestWorst * (1.0 + share) + 2.0 * share * maxAlphaTerm + 1e-30;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (nearest[i] * (1.0 - share) <= limit)
            out[kept++] = from[i];
    return kept;
}

} // namespace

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
        group.index[i % 4] = float(i);
        // Bit for bit: -0.0 and 0.0 measure the same, but NaN alphas must not count as equal.
        float const alpha = e.v[0];
        m_SameAlpha = m_SameAlpha && std::memcmp(&alpha, &m_Alpha, sizeof(float)) == 0;
    }

    // Small sets are measured whole faster than a cell can be found.
    m_Grid = m_SameAlpha && m_Groups > 4;
    if (!m_Grid)
        return;
    // A candidate with a NaN or infinite lane measures NaN or infinity from any finite colour and
    // is never the nearest.
    for (uint32_t i = 0; i < m_Count; ++i)
        if (std::isfinite(entries[i].v[1]) && std::isfinite(entries[i].v[2]) && std::isfinite(entries[i].v[3]))
            m_Finite.push_back(uint8_t(i));
    FindLattice();
    for (Grid& grid : m_Grids)
    {
        grid.lists = m_Finite;
        grid.cell.assign(size_t(grid.cells) * grid.cells * grid.cells,
                         Cell{0, uint16_t(m_Finite.size()), Cell::Unfilled, 0});
    }
}

void NearestColour::FindLattice()
{
    if (m_Finite.size() != m_Count)
        return;
    float levels[3][kMaxLatticeLevels];
    uint32_t counts[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c)
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            float const value = m_Entries[i].v[c + 1];
            if (std::find(levels[c], levels[c] + counts[c], value) != levels[c] + counts[c])
                continue;
            if (counts[c] == kMaxLatticeLevels)
                return; // too many levels: the usual palette, given up on at once
            levels[c][counts[c]++] = value;
        }
        std::sort(levels[c], levels[c] + counts[c]);
        if (levels[c][0] < -0.5f || levels[c][counts[c] - 1] > 1.5f)
            return;
        for (uint32_t k = 1; k < counts[c]; ++k)
            if (double(levels[c][k]) - levels[c][k - 1] < double(kLatticeSpacing))
                return;
    }
    // Every candidate is a combination of the levels; there must be as many different colours as
    // combinations. Each combination's number keeps its first candidate.
    int32_t const stride[4] = {0, int32_t(counts[1] * counts[2]), int32_t(counts[2]), 1};
    uint32_t const combinations = counts[0] * counts[1] * counts[2];
    if (combinations > m_Count)
        return;
    bool seen[kMaxEntries] = {};
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < m_Count; ++i)
    {
        int32_t number = 0;
        for (int c = 0; c < 3; ++c)
            number += int32_t(std::lower_bound(levels[c], levels[c] + counts[c], m_Entries[i].v[c + 1]) - levels[c]) *
                      stride[c + 1];
        if (!seen[number])
        {
            seen[number] = true;
            m_LatticeIndex[number] = uint8_t(i);
            ++distinct;
        }
    }
    if (distinct != combinations)
        return;
    float const inf = std::numeric_limits<float>::infinity();
    m_Midpoints = std::max(std::max(counts[0], counts[1]), counts[2]) - 1;
    for (uint32_t j = 0; j < m_Midpoints; ++j)
    {
        m_Midpoint[j] = Simd::Splat(inf);
        for (int c = 0; c < 3; ++c)
            if (j + 1 < counts[c])
                m_Midpoint[j][c + 1] = float((double(levels[c][j]) + levels[c][j + 1]) / 2.0);
    }
    std::copy(stride, stride + 4, m_LevelStride);
    m_Lattice = true;
}

void NearestColour::FillCell(Grid& grid, uint32_t cell, float const pos[3], uint32_t depth) const
{
    double const top = double(grid.span) / grid.cells;
    double const width = top / double(1u << depth);
    // A margin of a thousandth of a top-level cell covers colours that rounding filed into a
    // neighbour; pos was clamped below the last border, so it never falls outside its cell's box.
    double const margin = top * 1e-3;
    float const scale = float(1u << depth);
    double lo[3], hi[3];
    for (int c = 0; c < 3; ++c)
    {
        double const k = std::floor(double(pos[c] * scale));
        lo[c] = grid.low + k * width - margin;
        hi[c] = grid.low + (k + 1) * width + margin;
    }
    Cell const parent = grid.cell[cell];
    uint8_t kept[kMaxEntries];
    uint32_t const count = Survivors(m_Entries, grid.lists.data() + parent.first, parent.count, lo, hi,
                                     double(kMaxAlphaGap) * kMaxAlphaGap, kept);

    if (count > kLeafCandidates && depth < kMaxDepth)
    {
        uint32_t const list = uint32_t(grid.lists.size());
        grid.lists.insert(grid.lists.end(), kept, kept + count);
        uint32_t const halves = uint32_t(grid.cell.size());
        grid.cell.insert(grid.cell.end(), 8, Cell{list, uint16_t(count), Cell::Unfilled, 0});
        grid.cell[cell] = Cell{halves, 0, Cell::Branch, 0};
        return;
    }

    float const nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t const first = uint32_t(grid.groups.size());
    uint32_t const groups = (count + 3) / 4;
    for (uint32_t g = 0; g < groups; ++g)
    {
        Group group;
        for (uint32_t lane = 0; lane < 4; ++lane)
        {
            uint32_t const k = g * 4 + lane;
            Pixel32 const e = k < count ? m_Entries[kept[k]] : Pixel32(m_Alpha, nan, nan, nan);
            group.a[lane] = e.v[0];
            group.r[lane] = e.v[1];
            group.g[lane] = e.v[2];
            group.b[lane] = e.v[3];
            group.index[lane] = k < count ? float(kept[k]) : 0.0f;
        }
        grid.groups.push_back(group);
    }
    grid.cell[cell] = Cell{first, uint16_t(groups), Cell::Leaf, 0};
}

} // namespace ImageLib
