#pragma once

#include "imagelib/Pixel32.h"

#include <cstddef>
#include <cstdint>

namespace ImageLib
{

// One node of the colour tree. The root is at depth 0; leaves are at depth 7 (bit 0 of each
// channel never decides a branch).
struct oct_node_t
{
    uint64_t r, g, b;  // sums of the channel bytes filed under the node
    uint32_t count;    // pixels filed under the node
    uint32_t heap_idx; // slot in the heap while the node is in it
    uint8_t n_kids;    // non-null children
    uint8_t kid_idx;   // index in the parent, 0..7
    uint8_t flags;     // bit 0: has been added to the heap (never cleared)
    uint8_t depth;     // 0 for the root, 1..7 below
    oct_node_t* kids[8];
    oct_node_t* parent; // in node 0 of a pool block: the previous block
};

// Min-heap of nodes, slot 1 at the top, the children of slot i at 2i and 2i + 1; slot 0 unused.
struct node_heap
{
    uint32_t alloc; // slots allocated
    uint32_t n;     // next free slot; 0 while nothing was ever added
    oct_node_t** buf;
};

// Finds the leaf of a seven-bit colour once it has one: open addressing over the colours seen,
// sized to them, so that memory and first touches follow the image's colours, not all 2^21.
struct OctreeLeafTable
{
    uint32_t* keys = nullptr; // colour + 1; 0 marks a free slot
    oct_node_t** leaves = nullptr;
    uint32_t mask = 0; // slots - 1, or 0 without slots
    uint32_t used = 0;
};

// Builds a palette of at most ncolors colours from an 8-bit image. Tree nodes come from a
// process-wide pool of zeroed blocks, so at most one engine may live between its work call and its
// destruction at any time; the quantisers and the script bridge keep to that.
//
// A pool block or heap array that cannot be allocated raises std::bad_alloc; the destructor still
// frees everything allocated until then.
class OctreeQuantEngine
{
public:
    OctreeQuantEngine();
    ~OctreeQuantEngine();

    OctreeQuantEngine(OctreeQuantEngine const&) = delete;
    OctreeQuantEngine& operator=(OctreeQuantEngine const&) = delete;

    // rgba: width x height tightly packed pixels of bytes red, green, blue, alpha (alpha ignored).
    // ncolors: 1..256. Fills the palette with the surviving leaves' average colours, in heap-slot
    // order; entries no leaf fills hold -1.0 in every lane.
    void work(unsigned char const* rgba, unsigned width, unsigned height, unsigned ncolors);

    // The same in steps, for images that arrive a few rows at a time: Begin, then Add for the
    // pixels in the order work would read them, then Finish.
    void Begin();
    void Add(unsigned char const* rgba, size_t pixels);
    void Finish(unsigned ncolors);

    Pixel32 const* Palette() const
    {
        return m_Palette;
    }
    node_heap const& Heap() const
    {
        return m_Heap;
    }
    oct_node_t const* Root() const
    {
        return m_Root;
    }

    // Blocks in the process-wide node pool right now (for diagnostics and tests).
    static int PoolBlockCount();

private:
    oct_node_t*& LeafFor(uint32_t key);
    void GrowLeafTable();
    void FreeLeafTable();

    Pixel32 m_Palette[256];
    node_heap m_Heap;
    oct_node_t* m_Root;
    OctreeLeafTable m_Leaves;
};

// Files the colour (red, green, blue bytes) under root and adds it to the leaf, which it returns.
oct_node_t* node_insert(oct_node_t* root, unsigned char const* rgb);

// Puts a node into the heap, or restores its place after its key changed when it is already there.
void heap_add(node_heap* h, oct_node_t* node);

// Removes and returns the top node; null when the heap is empty.
oct_node_t* pop_heap(node_heap* h);

} // namespace ImageLib
