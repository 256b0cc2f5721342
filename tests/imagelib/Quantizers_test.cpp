#include "imagelib/NearestColour.h"
#include "imagelib/Quantizers.h"

#include "tests/imagelib/Reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <new>
#include <random>
#include <vector>

using ImageLib::NearestColour;
using ImageLib::Pixel32;
using ImageLib::Surface;
namespace Q = ImageLib::Quantizers;

TEST(NearestColour, RuleCases)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    Pixel32 const tie[3] = {{1, 0, 0, 0}, {1, 0.5f, 0, 0}, {1, 1, 0, 0}};
    Pixel32 const far[2] = {{0, 5000, 0, 0}, {0, 0, 0, 0}};
    Pixel32 const nanEntry[2] = {{nan, 0, 0, 0}, {1, 1, 1, 1}};
    struct Case
    {
        char const* what;
        Pixel32 const* entries;
        uint32_t count;
        Pixel32 v;
        uint32_t expected;
    } const cases[] = {
        {"equal distances keep the lower index", tie, 3, {1, 0.25f, 0, 0}, 0},
        {"equal distances keep the lower index (upper pair)", tie, 3, {1, 0.75f, 0, 0}, 1},
        {"a NaN lane gives entry 0", tie, 3, {1, 1, nan, 0}, 0},
        {"an infinite lane gives entry 0", tie, 3, {1, inf, 0, 0}, 0},
        {"distance 1e6 never counts, so the farther entry 0 wins", far, 2, {1000, 0, 0, 0}, 0},
        {"just under 1e6 counts", far, 2, {999.9f, 0, 0, 0}, 1},
        {"no candidates gives entry 0", tie, 0, {1, 1, 0, 0}, 0},
        {"alpha counts", tie, 3, {0, 1, 0, 0}, 2},
        {"a NaN entry is never chosen", nanEntry, 2, {1, 0, 0, 0}, 1},
    };
    for (auto const& c : cases)
        EXPECT_EQ(NearestColour(c.entries, c.count).NearestIndex(c.v), c.expected) << c.what;
}

TEST(NearestColour, MatchesTheSequentialScanForEveryCount)
{
    // Coarse values make many exact ties, including ties split across the four search lanes. The
    // candidates' alphas vary, are all 1 (measured once per colour), or are all NaN.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> level(-2, 6);
    for (int alphas = 0; alphas < 3; ++alphas)
    {
        std::vector<Pixel32> entries(256);
        for (auto& e : entries)
        {
            float const a = alphas == 0 ? float(level(rng)) / 4 : alphas == 1 ? 1.0f : nan;
            e = Pixel32(a, float(level(rng)) / 4, float(level(rng)) / 4, float(level(rng)) / 4);
        }
        for (uint32_t count = 1; count <= 256; count += (count < 20 ? 1 : 17))
        {
            NearestColour nearest(entries.data(), count);
            for (int i = 0; i < 400; ++i)
            {
                Pixel32 v(float(level(rng)) / 4, float(level(rng)) / 4 + 0.125f * (i & 1), float(level(rng)) / 4,
                          float(level(rng)) / 4);
                Pixel32 expected = Reference::Nearest(entries.data(), count, v);
                ASSERT_TRUE(Fixtures::SameBits(expected, nearest.Nearest(v)))
                    << "alphas " << alphas << " count " << count << " v " << Fixtures::Describe(v);
            }
        }
    }
}

TEST(NearestColour, LargeSetsWithOneAlphaGiveTheSequentialAnswerEverywhere)
{
    // Large sets sharing one alpha are searched through grids of cells; these sets crowd cells
    // (a dense cluster, exact twins), leave gaps, and hold candidates that can never win. Colours
    // come back to the same places often enough for cells to be filled and split, sit on cell
    // borders, run far outside 0..1, and carry alphas inside and outside the grids' reach. Sets
    // that hold every combination of a few levels (a lattice) are read from their midpoints first.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::vector<Pixel32>> sets;
    std::vector<Pixel32> web;
    for (int i = 0; i < 216; ++i)
        web.push_back(Pixel32(1.0f, float(i / 36) / 5, float(i / 6 % 6) / 5, float(i % 6) / 5));
    sets.push_back(web);
    std::vector<Pixel32> clustered;
    for (int i = 0; i < 256; ++i)
    {
        float const spread = i < 200 ? 0.03f : 1.0f; // most of them close together
        clustered.push_back(
            Pixel32(0.5f, 0.4f + spread * unit(rng), 0.5f + spread * unit(rng), 0.3f + spread * unit(rng)));
        if (i % 9 == 4 && i + 1 < 256)
            clustered.push_back(clustered.back()), ++i; // twins: the first must win
    }
    clustered[7] = Pixel32(0.5f, nan, 0.5f, 0.5f);
    clustered[8] = Pixel32(0.5f, 0.5f, inf, 0.5f);
    sets.push_back(clustered);
    // Every combination of uneven levels, shuffled, some twice: a lattice, read from its midpoints.
    std::vector<Pixel32> lattice;
    for (float r : {0.0f, 0.1f, 0.55f, 1.0f})
        for (float g : {0.9f, 0.2f})
            for (float b : {-0.3f, 0.25f, 0.3f, 0.8f, 1.3f})
                lattice.push_back(Pixel32(0.75f, r, g, b));
    std::shuffle(lattice.begin(), lattice.end(), rng);
    for (int i = 0; i < 6; ++i)
        lattice.push_back(lattice[size_t(i) * 5]);
    std::shuffle(lattice.begin(), lattice.end(), rng);
    sets.push_back(lattice);

    for (size_t set = 0; set < sets.size(); ++set)
    {
        auto const& entries = sets[set];
        NearestColour nearest(entries.data(), uint32_t(entries.size()));
        float const alpha = entries[0].Alpha();
        std::vector<Pixel32> queries;
        for (int i = 0; i < 40000; ++i)
        {
            int const kind = i % 8;
            float const a = kind == 6 ? alpha + 1.5f : kind == 5 ? alpha - 0.75f : alpha;
            if (kind < 3) // around a few places, again and again
            {
                Pixel32 const& base = entries[(i / 8) % 16 * 13 % entries.size()];
                queries.push_back(Pixel32(a, base.Red() + 0.02f * (unit(rng) - 0.5f),
                                          base.Green() + 0.02f * (unit(rng) - 0.5f),
                                          base.Blue() + 0.02f * (unit(rng) - 0.5f)));
            }
            else if (kind == 3) // on cell borders (multiples of 1/256)
                queries.push_back(Pixel32(a, float(int(unit(rng) * 512) - 128) / 256,
                                          float(int(unit(rng) * 512) - 128) / 256,
                                          float(int(unit(rng) * 512) - 128) / 256));
            else if (kind == 4) // far out
                queries.push_back(Pixel32(a, 20 * unit(rng) - 10, 20 * unit(rng) - 10, 20 * unit(rng) - 10));
            else
                queries.push_back(
                    Pixel32(a, 1.4f * unit(rng) - 0.2f, 1.4f * unit(rng) - 0.2f, 1.4f * unit(rng) - 0.2f));
        }
        // At and around the midpoints between two candidates' values, channel by channel.
        float const offsets[] = {0.0f, 1e-6f, -1e-6f, 1e-4f, -1e-4f, 1e-3f, -1e-3f, 2e-3f, -2e-3f};
        for (int i = 0; i < 8000; ++i)
        {
            Pixel32 q(alpha, 0, 0, 0);
            for (int lane = 1; lane < 4; ++lane)
            {
                float const a = entries[rng() % entries.size()].Lane(lane);
                float const b = entries[rng() % entries.size()].Lane(lane);
                q.SetLane(lane, (a + b) / 2 + offsets[rng() % std::size(offsets)]);
            }
            queries.push_back(q);
        }
        queries.push_back(Pixel32(alpha, nan, 0.5f, 0.5f));
        queries.push_back(Pixel32(nan, 0.5f, 0.5f, 0.5f));
        queries.push_back(Pixel32(alpha, 0.5f, inf, 0.5f));
        for (Pixel32 const& v : queries)
        {
            // The reference gives the first nearest entry; an earlier one with the same bits
            // would have been as near, so the first entry with its bits has its index.
            Pixel32 const expected = Reference::Nearest(entries.data(), uint32_t(entries.size()), v);
            uint32_t index = 0;
            while (!Fixtures::SameBits(entries[index], expected))
                ++index;
            ASSERT_EQ(nearest.NearestIndex(v), index)
                << "set " << set << " v " << Fixtures::Describe(v) << " expected " << Fixtures::Describe(expected);
        }
    }
}

TEST(NearestColour, ASetThatMissesOneCombinationOfItsLevelsIsNoLattice)
{
    // Three levels of red and green, two of blue: 18 combinations. The set holds 17 of them and one
    // twice, so it has as many entries as combinations, and the colours at the missing one must
    // still find their nearest real entry. The object is built over memory full of a pattern, so a
    // table entry that nothing wrote reads as an index far past the set.
    std::vector<Pixel32> entries;
    for (float r : {0.0f, 0.5f, 1.0f})
        for (float g : {0.0f, 0.5f, 1.0f})
            for (float b : {0.25f, 0.75f})
                if (!(r == 0.5f && g == 0.5f && b == 0.75f))
                    entries.push_back(Pixel32(1.0f, r, g, b));
    entries.push_back(entries[3]);
    ASSERT_EQ(entries.size(), 18u);

    void* memory = ::operator new(sizeof(NearestColour), std::align_val_t(alignof(NearestColour)));
    // Volatile, so that the compiler cannot drop the pattern as stores before the object's life.
    for (size_t i = 0; i < sizeof(NearestColour); ++i)
        static_cast<unsigned char volatile*>(memory)[i] = 0xA5;
    auto* nearest = new (memory) NearestColour(entries.data(), uint32_t(entries.size()));
    for (float dr : {0.0f, 0.05f, -0.1f})
        for (float db : {0.0f, 0.1f, -0.05f})
        {
            Pixel32 const v(1.0f, 0.5f + dr, 0.5f - dr, 0.75f + db);
            Pixel32 const expected = Reference::Nearest(entries.data(), uint32_t(entries.size()), v);
            uint32_t index = 0;
            while (!Fixtures::SameBits(entries[index], expected))
                ++index;
            EXPECT_EQ(nearest->NearestIndex(v), index) << Fixtures::Describe(v);
        }
    nearest->~NearestColour();
    ::operator delete(memory, std::align_val_t(alignof(NearestColour)));
}

TEST(Bitmap, ThresholdOnRedOnlyGivesOpaqueBlackOrWhite)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const t = 0.4f;
    struct Case
    {
        Pixel32 in;
        bool white;
    } const cases[] = {
        {{0.2f, 0.4f, 1.0f, 1.0f}, false},                // equal is not above
        {{0.2f, std::nextafter(0.4f, 1.0f), 0, 0}, true}, // just above
        {{0.0f, nan, 1, 1}, false},
        {{0.5f, 7.0f, -3, nan}, true},
    };
    for (auto const& c : cases)
    {
        Surface<Pixel32> image = Fixtures::Filled(1, 1, c.in);
        Q::Process(image, Q::Bitmap{t});
        EXPECT_TRUE(Fixtures::SameBits(image.At(0, 0), c.white ? Pixel32::one : Pixel32::alpha_zero))
            << Fixtures::Describe(c.in);
    }
}

TEST(Process, OctreeSlotsLeftUnfilledStayCandidates)
{
    // Black, red and white build three colours; slots 3..255 hold -1 in every lane.
    Surface<Pixel32> image(4, 1);
    image.At(0, 0) = Pixel32(1, 0, 0, 0);
    image.At(1, 0) = Pixel32(1, 1, 0, 0);
    image.At(2, 0) = Pixel32(1, 1, 1, 1);
    image.At(3, 0) = Pixel32(-2, -2, -2, -2);
    Q::OctreeQuant<256> quantiser;
    Q::Process(image, quantiser);
    EXPECT_EQ(quantiser.engine.Palette()[3].Alpha(), -1.0f);
    EXPECT_TRUE(Fixtures::SameBits(image.At(3, 0), Pixel32(-1, -1, -1, -1)));
    // In-range pixels keep a built colour, even at a tie with a -1 slot (lower index wins).
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(image.At(x, 0).Alpha(), 1.0f);
}

TEST(Process, EveryQuantiserMatchesTheRule)
{
    auto const source = Fixtures::NoisyImage(33, 17, 3, -0.3f, 1.3f);
    auto run = [&](auto&& quantiser, Reference::Pick const& pick, char const* what)
    {
        auto actual = Fixtures::Copy(source);
        auto expected = Fixtures::Copy(source);
        Q::Process(actual, quantiser);
        Reference::Process(expected, pick);
        EXPECT_EQ(Fixtures::Compare(expected, actual), "") << what;
    };
    run(
        Q::Bitmap{0.5f}, [](Pixel32 v) { return Reference::BitmapPick(0.5f, v); }, "bitmap");
    run(Q::PaletteQuant<5>{}, Reference::ForPalette(ImageLib::GetPalette(ImageLib::HWPalette(5)), 16), "C64");
    run(Q::PaletteQuant<6>{}, Reference::ForPalette(ImageLib::GetPalette(ImageLib::HWPalette(6)), 4), "CGA");
    std::vector<Pixel32> custom = {{1, 0.1f, 0.2f, 0.3f}, {0.5f, 1, 1, 0}, {1, 0, 0, 1}};
    run(Q::CustomPaletteQuant{custom.data(), 3}, Reference::ForPalette(custom.data(), 3), "custom");
    std::vector<Pixel32> storage;
    Q::OctreeQuant<32> octree;
    run(octree, Reference::ForOctree(source, 32, storage), "octree 32");
}
