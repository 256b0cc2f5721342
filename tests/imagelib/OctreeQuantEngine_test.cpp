/*
 * Tests the octree colour quantiser. It covers the build from RGBA bytes into a palette of up to
 * 256 slots, the priority heap that orders nodes for folding, and node insertion. Worked examples
 * check averages and palette order by hand. Larger cases compare every slot bit for bit against
 * Reference::OctreePalette, both through work and through Begin, Add, Finish. Unused slots hold -1
 * in every lane, which Filled depends on. PoolBlockCount is read through the class, not an engine,
 * and the tests check that it falls to zero once each engine is gone.
 */
#include "imagelib/OctreeQuantEngine.h"

#include "tests/imagelib/Reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

using ImageLib::node_heap;
using ImageLib::oct_node_t;
using ImageLib::OctreeQuantEngine;
using ImageLib::Pixel32;

namespace
{

struct Rgb
{
    uint8_t r, g, b;
};

// count pixels of each colour, in the order given.
std::vector<uint8_t> Pixels(std::vector<std::pair<Rgb, int>> const& runs)
{
    std::vector<uint8_t> bytes;
    for (auto const& run : runs)
        for (int i = 0; i < run.second; ++i)
            bytes.insert(bytes.end(), {run.first.r, run.first.g, run.first.b, 255});
    return bytes;
}

// The expected byte average is divided by 255 in double and then rounded to float, so a mean of
// 10.5 expects float(10.5 / 255).
void ExpectEntry(Pixel32 const& entry, double r, double g, double b, char const* what)
{
    EXPECT_EQ(entry.Alpha(), 1.0f) << what;
    EXPECT_EQ(entry.Red(), float(r / 255.0)) << what;
    EXPECT_EQ(entry.Green(), float(g / 255.0)) << what;
    EXPECT_EQ(entry.Blue(), float(b / 255.0)) << what;
}

// Counts the leading slots in use, stopping at the first slot whose alpha is -1. It then checks
// that every later slot is -1 in all four lanes, so no used entry follows a gap.
int Filled(OctreeQuantEngine const& engine)
{
    int n = 0;
    while (n < 256 && engine.Palette()[n].Alpha() != -1.0f)
        ++n;
    for (int i = n; i < 256; ++i)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(engine.Palette()[i].Lane(lane), -1.0f) << "slot " << i;
    return n;
}

// The heap starts empty with no buffer. heap_add grows buf as needed, and the destructor frees
// whatever it left there with std::free.
struct HeapFixture
{
    node_heap heap{0, 0, nullptr};
    ~HeapFixture()
    {
        std::free(heap.buf);
    }
};

// A zeroed node with only the three fields the heap tests vary: children, count and depth.
oct_node_t Node(uint8_t kids, uint32_t count, uint8_t depth)
{
    oct_node_t node{};
    node.n_kids = kids;
    node.count = count;
    node.depth = depth;
    return node;
}

} // namespace

TEST(OctreeQuantEngine, EmptyImageLeavesThePaletteUnfilled)
{
    for (auto size : {std::pair<unsigned, unsigned>{0, 5}, {5, 0}})
    {
        OctreeQuantEngine engine;
        uint8_t unused[4] = {};
        engine.work(unused, size.first, size.second, 8);
        EXPECT_EQ(Filled(engine), 0);
        EXPECT_EQ(engine.Root()->n_kids, 0);
        // Slot 0 of the heap is never used, so n of 1 means no nodes. The test also accepts 0.
        EXPECT_LE(engine.Heap().n, 1u);
        // Even an empty build holds one pool block while its engine lives. The count is back to
        // zero once the loop's engine is destroyed.
        EXPECT_EQ(OctreeQuantEngine::PoolBlockCount(), 1);
    }
    EXPECT_EQ(OctreeQuantEngine::PoolBlockCount(), 0);
}

TEST(OctreeQuantEngine, WorkedExamples)
{
    {
        SCOPED_TRACE("one colour gives one entry");
        auto px = Pixels({{{12, 200, 77}, 9}});
        OctreeQuantEngine engine;
        engine.work(px.data(), 3, 3, 8);
        ASSERT_EQ(Filled(engine), 1);
        ExpectEntry(engine.Palette()[0], 12, 200, 77, "single");
    }
    {
        SCOPED_TRACE("colours that differ in bit 0 only share a leaf");
        auto px = Pixels({{{10, 10, 10}, 1}, {{11, 11, 11}, 1}});
        OctreeQuantEngine engine;
        engine.work(px.data(), 2, 1, 8);
        ASSERT_EQ(Filled(engine), 1);
        // Insertion stops at bit 1, so 10 and 11 share one leaf, and its entry is their mean,
        // 10.5.
        ExpectEntry(engine.Palette()[0], 10.5, 10.5, 10.5, "shared leaf");
    }
    {
        SCOPED_TRACE("the rarer colour comes first in heap order");
        auto px = Pixels({{{200, 30, 30}, 200}, {{30, 30, 200}, 1}});
        OctreeQuantEngine engine;
        engine.work(px.data(), 201, 1, 8);
        ASSERT_EQ(Filled(engine), 2);
        // The single blue pixel has the smaller count and pops first, so it takes slot 0 ahead of
        // the colour with 200 pixels.
        ExpectEntry(engine.Palette()[0], 30, 30, 200, "rare");
        ExpectEntry(engine.Palette()[1], 200, 30, 30, "frequent");
    }
    {
        SCOPED_TRACE("equal keys keep pixel order");
        auto px = Pixels({{{250, 0, 0}, 1}, {{0, 0, 250}, 1}});
        OctreeQuantEngine engine;
        engine.work(px.data(), 2, 1, 8);
        ASSERT_EQ(Filled(engine), 2);
        ExpectEntry(engine.Palette()[0], 250, 0, 0, "first");
        ExpectEntry(engine.Palette()[1], 0, 0, 250, "second");
    }
    {
        SCOPED_TRACE("one colour folds everything up to the root");
        auto px = Pixels({{{0, 0, 0}, 1}, {{254, 254, 254}, 1}, {{254, 0, 0}, 2}});
        OctreeQuantEngine engine;
        // With one colour every leaf folds into the root, and its average is weighted by pixel
        // count. Red is (0 + 254 + 2 × 254) / 4 = 190.5, and green and blue are 254 / 4.
        engine.work(px.data(), 4, 1, 1);
        ASSERT_EQ(Filled(engine), 1);
        ExpectEntry(engine.Palette()[0], (254.0 * 3) / 4, 254.0 / 4, 254.0 / 4, "root");
    }
}

TEST(OctreeQuantEngine, ManyLeavesFoldToExactlyNColoursOverSeveralPoolBlocks)
{
    // 4096 distinct seven-bit colours need far more than the 2046 nodes of one block.
    std::vector<uint8_t> px;
    for (int i = 0; i < 4096; ++i)
        px.insert(px.end(), {uint8_t((i & 15) * 16), uint8_t(((i >> 4) & 15) * 16), uint8_t((i >> 8) * 16), 0});
    {
        OctreeQuantEngine engine;
        engine.work(px.data(), 64, 64, 256);
        EXPECT_GT(OctreeQuantEngine::PoolBlockCount(), 2);
        EXPECT_EQ(Filled(engine), 256);
        // 256 leaves stay in the heap, plus the unused slot 0.
        EXPECT_EQ(engine.Heap().n, 257u);
    }
    EXPECT_EQ(OctreeQuantEngine::PoolBlockCount(), 0);
}

TEST(OctreeQuantEngine, MatchesTheStepByStepBuildOnNoisyImages)
{
    for (unsigned ncolors : {8u, 16u, 32u, 64u, 128u, 256u})
    {
        auto image = Fixtures::NoisyImage(61, 47, ncolors);
        std::vector<uint8_t> bytes;
        for (uint32_t y = 0; y < image.Height(); ++y)
            for (uint32_t x = 0; x < image.Width(); ++x)
            {
                ImageLib::Pixel8 p = ImageLib::ToPixel8(image.At(x, y));
                bytes.insert(bytes.end(), {p.r, p.g, p.b, p.a});
            }
        std::vector<Pixel32> expected = Reference::OctreePalette(bytes.data(), 61, 47, ncolors);
        OctreeQuantEngine engine;
        engine.work(bytes.data(), 61, 47, ncolors);
        // All 256 slots are compared bit for bit, unused -1 slots included.
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(Fixtures::SameBits(expected[i], engine.Palette()[i]))
                << "ncolors " << ncolors << " slot " << i << ": " << Fixtures::Describe(expected[i]) << " vs "
                << Fixtures::Describe(engine.Palette()[i]);
    }
}

TEST(OctreeQuantEngine, MatchesTheStepByStepBuildWhileItsTablesGrowAndAreUsedAgain)
{
    // Tens of thousands of distinct colours, in runs and coming back, fed in uneven pieces; a large
    // build, a small one and a large one again, so that each reuses what the one before kept.
    auto image = [](uint32_t width, uint32_t height, uint32_t seed)
    {
        std::vector<uint8_t> px;
        uint32_t s = seed;
        for (uint32_t i = 0; i < width * height; ++i)
        {
            // A linear congruential step with the common 1664525 and 1013904223 constants. The
            // state does not advance when i % 7 is 3, so that pixel repeats the colour before it.
            if (i % 7 != 3)
                s = s * 1664525u + 1013904223u;
            // Every eleventh pixel, from the first, is grey 0x808080, which gives one colour that
            // keeps coming back.
            uint32_t const c = i % 11 == 0 ? 0x808080u : s >> 8;
            px.insert(px.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
        }
        return px;
    };
    struct Case
    {
        uint32_t width, height, seed;
        unsigned ncolors;
    };
    for (Case const c : {Case{250, 200, 1, 256}, Case{30, 20, 2, 16}, Case{300, 170, 3, 64}})
    {
        std::vector<uint8_t> const px = image(c.width, c.height, c.seed);
        std::vector<Pixel32> expected = Reference::OctreePalette(px.data(), c.width, c.height, c.ncolors);
        OctreeQuantEngine engine;
        // Begin, then Add for each piece, then Finish must give the same palette as the reference
        // build over the whole image.
        engine.Begin();
        // Pieces of 1, 4, 13, 40 and so on pixels, each three times the last plus one, with the
        // last piece clipped to what is left. Add takes a byte pointer and a pixel count.
        for (size_t at = 0, piece = 1; at < size_t(c.width) * c.height; at += piece, piece = piece * 3 + 1)
            engine.Add(px.data() + at * 4, std::min(piece, size_t(c.width) * c.height - at));
        engine.Finish(c.ncolors);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(Fixtures::SameBits(expected[i], engine.Palette()[i]))
                << c.width << "x" << c.height << " slot " << i << ": " << Fixtures::Describe(expected[i]) << " vs "
                << Fixtures::Describe(engine.Palette()[i]);
    }
}

TEST(OctreeHeap, FewerChildrenThenSmallerScaledCountComeFirst)
{
    // The keys in the comments equal count shifted right by depth: 255 >> 7 = 1, 300 >> 7 = 2, 100
    // >> 5 = 3. A node with any child sorts after every leaf.
    HeapFixture f;
    oct_node_t interior = Node(1, 0, 6);  // a child beats any count
    oct_node_t big = Node(0, 300, 7);     // key 2
    oct_node_t small = Node(0, 255, 7);   // key 1
    oct_node_t shallow = Node(0, 100, 5); // key 3
    for (oct_node_t* n : {&interior, &big, &small, &shallow})
        ImageLib::heap_add(&f.heap, n);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), &small);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), &big);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), &shallow);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), &interior);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), nullptr);
    EXPECT_EQ(small.flags & 1, 1); // popped nodes keep their mark
}

TEST(OctreeHeap, EqualNodesAreNeverSwapped)
{
    // After the top goes, the last node moves up and does not come strictly after the next one,
    // so it stays on top: equal nodes leave in the order first, last, middle.
    HeapFixture f;
    oct_node_t a = Node(0, 1, 7), b = Node(0, 1, 7), c = Node(0, 1, 7);
    for (oct_node_t* n : {&a, &b, &c})
        ImageLib::heap_add(&f.heap, n);
    // Three equal keys cause no swaps on insertion, so the first node added is still at the root,
    // slot 1.
    EXPECT_EQ(f.heap.buf[1], &a);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), &a);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), &c);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), &b);
}

TEST(OctreeHeap, ReaddingANodeRestoresItsPlaceAfterItsKeyChanged)
{
    HeapFixture f;
    oct_node_t a = Node(0, 0, 7), b = Node(0, 128, 7), c = Node(0, 256, 7);
    for (oct_node_t* n : {&a, &b, &c})
        ImageLib::heap_add(&f.heap, n);
    // n counts the unused slot 0, so three nodes give 4.
    EXPECT_EQ(f.heap.n, 4u);
    a.count = 1000; // key 7: now the last
    // Adding a node that is already in the heap moves it to suit its new key rather than adding a
    // second entry, and heap_idx follows it.
    ImageLib::heap_add(&f.heap, &a);
    EXPECT_EQ(f.heap.n, 4u);
    EXPECT_EQ(f.heap.buf[a.heap_idx], &a);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), &b);
    c.count = 0; // moves back up
    ImageLib::heap_add(&f.heap, &c);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), &c);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), &a);
}

TEST(OctreeHeap, SingleNodeAndEmptyHeap)
{
    HeapFixture f;
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), nullptr);
    oct_node_t a = Node(0, 5, 7);
    ImageLib::heap_add(&f.heap, &a);
    EXPECT_EQ(a.heap_idx, 1u);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), &a);
    EXPECT_EQ(f.heap.n, 1u);
    // Popping the only node clears its slot and leaves n at 1, the empty state.
    EXPECT_EQ(f.heap.buf[1], nullptr);
    EXPECT_EQ(ImageLib::pop_heap(&f.heap), nullptr);
}

TEST(OctreeHeap, SlotArrayGrowsByDoublingPastItsFirstThousandSlots)
{
    HeapFixture f;
    std::vector<oct_node_t> nodes(3000);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // 7919 shares no factor with 3000, so these counts run through 0..2999 once each and every
        // key is distinct. Shifting left by 7 at depth 7 makes each key equal that value.
        nodes[i] = Node(0, uint32_t((i * 7919) % 3000) << 7, 7);
        ImageLib::heap_add(&f.heap, &nodes[i]);
    }
    // 3000 nodes plus slot 0 need 3001 slots, which fit in a capacity of 4096.
    EXPECT_EQ(f.heap.alloc, 4096u);
    uint32_t last = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        oct_node_t* n = ImageLib::pop_heap(&f.heap);
        ASSERT_NE(n, nullptr);
        // Pops must come out in non-decreasing key order.
        EXPECT_LE(last, n->count >> 7);
        last = n->count >> 7;
    }
}

TEST(OctreeNodeInsert, SevenLevelsBitsSevenToOneGreenRedBlue)
{
    OctreeQuantEngine engine;
    // An empty build, used only to get a root to insert under.
    engine.work(nullptr, 0, 0, 8);
    // Root returns a const pointer, but node_insert changes the tree, so the const is cast away.
    oct_node_t* root = const_cast<oct_node_t*>(engine.Root());
    uint8_t const colour[3] = {0x80, 0x01, 0x7F}; // red top bit, green bit 0 only, blue bits 6..0
    oct_node_t* leaf = ImageLib::node_insert(root, colour);
    EXPECT_EQ(leaf->depth, 7);
    EXPECT_EQ(leaf->count, 1u);
    EXPECT_EQ(leaf->r, 0x80u);
    EXPECT_EQ(leaf->g, 0x01u);
    EXPECT_EQ(leaf->b, 0x7Fu);
    // Path from the root: level 1 takes red only (index 2), levels 2..7 blue only (index 1).
    std::vector<int> path;
    for (oct_node_t* n = leaf; n->parent != nullptr; n = n->parent)
        path.insert(path.begin(), n->kid_idx);
    EXPECT_EQ(path, (std::vector<int>{2, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(root->n_kids, 1);
    // This colour differs from the first only in bit 0 of each channel, which no level uses, so it
    // reaches the same leaf and raises its count.
    uint8_t const sameLeaf[3] = {0x81, 0x00, 0x7E};
    EXPECT_EQ(ImageLib::node_insert(root, sameLeaf), leaf);
    EXPECT_EQ(leaf->count, 2u);
}
