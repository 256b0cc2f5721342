#pragma once

#include "imagelib/Pixel32.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ImageLib
{

// The nearest-colour rule shared by every road: the candidate with the smallest squared distance
// over all four lanes, summed as (alpha + red) + (green + blue) in single precision. The search
// starts at distance 1e6 with entry 0, and only a strictly smaller distance replaces the best, so
// the first of equally near candidates wins, a NaN distance never wins, and a colour that is 1e6
// or more from every candidate (or a set with no candidates) gives entry 0.
//
// It is a scan over the candidates, kept transposed so that one vector operation measures four of
// them at once. Lane i keeps the earliest of its own nearest candidates (i, i + 4, ...); the lanes
// are joined by distance and then by index, which gives exactly the sequential answer.
//
// A large set that holds every combination of a few levels per channel (the 216 web colours, say),
// all with one alpha, is a lattice: the nearest candidate is then the one with the nearest level in
// each channel, read from the midpoints between the levels. That is taken as the answer only for a
// colour at least kLatticeMargin from every midpoint, with its channels and the levels within
// -0.5..1.5 and the levels at least kLatticeSpacing apart: the true distance of any other candidate
// then exceeds the nearest one's by at least 2 x kLatticeSpacing x kLatticeMargin = 2e-5, well above
// what single-precision rounding can change distances of at most 13 by (under 1e-5 together), so
// the scan would find the same candidate, or the earliest of its copies. Other colours go on as
// below.
//
// Large sets whose candidates share one alpha also keep grids over the colour cube: for a colour
// inside a grid whose alpha is within kMaxAlphaGap of theirs (ordered dithering moves alpha too),
// only the candidates that can still be the nearest one somewhere in its cell are measured. A
// candidate is left out of a cell only when its smallest possible distance from the cell exceeds
// the largest distance of some other candidate from every point of the cell by far more than
// single-precision rounding can bridge; so whatever the scan of all candidates would find is among
// those measured, and being measured in increasing index order they give the same answer, ties and
// all.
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
    // Four candidates, transposed, with their indices in the set.
    struct Group
    {
        Vec4f a, r, g, b, index;
    };

    // A grid over a cube of colours, cells a side. A cell either lists the candidates that can be
    // the nearest one somewhere in it (a leaf), or, when they are many, is split into eight halves
    // (a branch), down to kMaxDepth splits. Cells start unfilled, holding their parent's
    // candidates; a cell is filled only once it has been asked for once per 8 of its parent's
    // candidates (colours that wander far, as runaway diffusion errors do, rarely come back to a
    // cell). Filling and splitting cost more than measuring a few more candidates in a leaf: on
    // photographs under error diffusion these settings measured fastest.
    struct Cell
    {
        enum Kind : uint16_t
        {
            Unfilled, // first, count: the parent's candidates, in lists
            Leaf,     // first, count: the cell's groups, in groups
            Branch,   // first: the first of the eight halves, in cells
        };
        uint32_t first;
        uint16_t count;
        Kind kind;
        uint32_t asked; // while unfilled
    };
    struct Grid
    {
        float low;
        float span;
        uint32_t cells; // 1 << shift
        uint32_t shift;
        float side; // cells / span
        std::vector<Cell> cell;
        std::vector<Group> groups;
        std::vector<uint8_t> lists;
    };
    // A cell with more candidates than this is split.
    static constexpr uint32_t kLeafCandidates = 48;
    static constexpr uint32_t kMaxDepth = 2;
    // The cells' margins allow for an alpha term up to this gap squared.
    static constexpr float kMaxAlphaGap = 1.0f;

    static constexpr uint32_t kMaxLatticeLevels = 9;
    static constexpr float kLatticeMargin = 1e-3f;
    static constexpr float kLatticeSpacing = 0.01f;

    // Finds the lattice of the set, if it is one (m_Lattice and the tables below).
    void FindLattice();
    // The lattice's answer, or false when the colour is too near a midpoint or out of range.
    __attribute__((always_inline)) inline bool LatticeScan(Pixel32 v, uint32_t& index) const;

    template <uint32_t kGroups, bool kSameAlpha>
    __attribute__((always_inline)) inline uint32_t Scan(Group const* groups, uint32_t n, Pixel32 v) const;
    // The grid's answer, or false when the colour lies outside it.
    __attribute__((always_inline)) inline bool GridScan(Grid& grid, Pixel32 v, uint32_t& index) const;
    // Fills the cell at the given depth that holds pos (the colour in top-level cell units).
    void FillCell(Grid& grid, uint32_t cell, float const pos[3], uint32_t depth) const;

    Pixel32 const* m_Entries = nullptr;
    uint32_t m_Count = 0;
    uint32_t m_Groups = 0;
    // Set when every candidate has the same alpha (bit for bit): then the alpha term is the same
    // for all of them and is worked out once per colour instead of once per candidate.
    bool m_SameAlpha = false;
    float m_Alpha = 0.0f;
    Group m_Soa[kMaxEntries / 4];

    bool m_Lattice = false;
    uint32_t m_Midpoints = 0; // the most midpoints of any channel
    // Midpoint j of each channel in its lane, +infinity past the channel's last and in alpha's lane.
    Vec4f m_Midpoint[kMaxLatticeLevels - 1];
    int32_t m_LevelStride[4] = {0, 0, 0, 0}; // per lane: what a level adds to the combination's number
    uint8_t m_LatticeIndex[kMaxEntries];     // combination -> the first candidate of that colour

    bool m_Grid = false;
    std::vector<uint8_t> m_Finite; // the candidates that can ever be nearest: no NaN or infinite lane
    // Where the colours of images and their dithering errors mostly lie, then around it for errors
    // that run away; beyond that every candidate is measured.
    mutable Grid m_Grids[3] = {{-0.5f, 2.0f, 32, 5, 16.0f, {}, {}, {}},
                               {-1.5f, 4.0f, 16, 4, 4.0f, {}, {}, {}},
                               {-7.5f, 16.0f, 16, 4, 1.0f, {}, {}, {}}};
};

template <uint32_t kGroups, bool kSameAlpha>
inline uint32_t NearestColour::Scan(Group const* groups, uint32_t count, Pixel32 v) const
{
    // kGroups, when not 0, is the group count known when compiling, which lets small palettes
    // unroll completely. Indices are tracked as floats (exact far beyond 256) so that the final
    // join can use float minima and stay free of branches.
    uint32_t const n = kGroups != 0 ? kGroups : count;
    Vec4f const va = Simd::Splat(v.v[0]);
    Vec4f const vr = Simd::Splat(v.v[1]);
    Vec4f const vg = Simd::Splat(v.v[2]);
    Vec4f const vb = Simd::Splat(v.v[3]);
    float const sharedDa = v.v[0] - m_Alpha;
    Vec4f const sharedA2 = Simd::Splat(sharedDa * sharedDa);
    Vec4f best = Simd::Splat(1e6f);
    Vec4f bestIdx = Simd::Splat(0.0f);
    for (uint32_t i = 0; i < n; ++i)
    {
        Group const& g = groups[i];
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
        bestIdx = Simd::Select(nearer, g.index, bestIdx);
    }
    // Each lane holds the earliest of its own nearest entries, or 1e6 and index 0 when it found
    // none (then every lane does, and the answer is 0). Padding lanes measure NaN and never win.
    Vec4f const m = Simd::HorizontalMin(best);
    Vec4f const candidates = Simd::Select(best == m, bestIdx, Simd::Splat(1e9f));
    return uint32_t(Simd::HorizontalMin(candidates)[0]);
}

inline bool NearestColour::GridScan(Grid& grid, Pixel32 v, uint32_t& index) const
{
    // NaN fails every test. Rounding may put a colour right at a border in the next cell (or past
    // the last one); cells are measured with a margin that covers it. Below the top level, halves
    // are chosen by scaling pos by powers of two, which is exact.
    Vec4f const at = (v.v - Simd::Splat(grid.low)) * Simd::Splat(grid.side);
    Vec4i const inside = (at >= Simd::Splat(0.0f)) & (at < Simd::Splat(float(grid.cells)));
    if ((Simd::SignBits(inside) & 0xEu) != 0xEu) // red, green and blue; alpha does not count
        return false;
    Vec4i const at3 = __builtin_convertvector(at, Vec4i); // truncates, as the cells' boxes assume
    uint32_t cell = (uint32_t(at3[3]) << (2 * grid.shift)) | (uint32_t(at3[2]) << grid.shift) | uint32_t(at3[1]);
    uint32_t depth = 0;
    for (;;)
    {
        Cell const c = grid.cell[cell];
        if (c.kind == Cell::Leaf)
        {
            index = Scan<0, true>(grid.groups.data() + c.first, c.count, v);
            return true;
        }
        if (c.kind == Cell::Unfilled)
        {
            if (++grid.cell[cell].asked * 8 < c.count)
            {
                index = Scan<0, true>(m_Soa, m_Groups, v);
                return true;
            }
            float const pos[3] = {at[1], at[2], at[3]};
            FillCell(grid, cell, pos, depth);
            continue;
        }
        ++depth;
        Vec4i const half = __builtin_convertvector(at * Simd::Splat(float(1u << depth)), Vec4i) & 1;
        cell = c.first + uint32_t(half[1] | half[2] << 1 | half[3] << 2);
    }
}

inline bool NearestColour::LatticeScan(Pixel32 v, uint32_t& index) const
{
    // Below counts, in each lane, the midpoints under the colour (masks are -1 where true); gap is
    // the colour's distance from the nearest midpoint. NaN fails the range test.
    Vec4f const x = v.v;
    Vec4i const inside = (x >= Simd::Splat(-0.5f)) & (x <= Simd::Splat(1.5f));
    Vec4i below = {0, 0, 0, 0};
    Vec4f gap = Simd::Splat(std::numeric_limits<float>::infinity());
    for (uint32_t j = 0; j < m_Midpoints; ++j)
    {
        Vec4f const m = m_Midpoint[j];
        below -= m < x;
        Vec4f const d = x - m;
        gap = Simd::MinKeep(Simd::Select(d < Simd::Splat(0.0f), -d, d), gap);
    }
    Vec4i const sure = inside & (gap >= Simd::Splat(kLatticeMargin));
    if ((Simd::SignBits(sure) & 0xEu) != 0xEu) // red, green and blue
        return false;
    index = m_LatticeIndex[below[1] * m_LevelStride[1] + below[2] * m_LevelStride[2] + below[3] * m_LevelStride[3]];
    return true;
}

inline uint32_t NearestColour::NearestIndex(Pixel32 v) const
{
    if (m_Grid)
    {
        if (std::fabs(v.v[0] - m_Alpha) <= kMaxAlphaGap)
        {
            uint32_t index;
            if (m_Lattice && LatticeScan(v, index))
                return index;
            for (Grid& grid : m_Grids)
                if (GridScan(grid, v, index))
                    return index;
        }
        return Scan<0, true>(m_Soa, m_Groups, v);
    }
    if (m_SameAlpha)
    {
        switch (m_Groups)
        {
        case 1: return Scan<1, true>(m_Soa, 1, v);
        case 2: return Scan<2, true>(m_Soa, 2, v);
        case 3: return Scan<3, true>(m_Soa, 3, v);
        case 4: return Scan<4, true>(m_Soa, 4, v);
        default: return Scan<0, true>(m_Soa, m_Groups, v);
        }
    }
    switch (m_Groups)
    {
    case 1: return Scan<1, false>(m_Soa, 1, v);
    case 2: return Scan<2, false>(m_Soa, 2, v);
    case 3: return Scan<3, false>(m_Soa, 3, v);
    case 4: return Scan<4, false>(m_Soa, 4, v);
    default: return Scan<0, false>(m_Soa, m_Groups, v);
    }
}

} // namespace ImageLib
