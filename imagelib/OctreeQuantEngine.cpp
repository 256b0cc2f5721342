#include "imagelib/OctreeQuantEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ImageLib
{

namespace
{

constexpr int kBlockNodes = 2048;
constexpr uint32_t kHeapFirstSlots = 1024;
constexpr uint32_t kLeafTableFirstSlots = 1u << 14;

// Where a seven-bit colour's probe starts in a table of mask + 1 slots, at most 2^22 (Fibonacci
// hashing: the top bits of the product).
inline uint32_t LeafSlot(uint32_t key, uint32_t mask)
{
    return uint32_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 40) & mask;
}

// The newest pool block and the number of nodes not yet handed out in it. Node 0 of every block
// links to the previous block; node 1 is never handed out.
oct_node_t* pool = nullptr;
int32_t len = 0;

void FreeTable(OctreeLeafTable& table)
{
    std::free(table.keys);
    std::free(table.leaves);
    table = OctreeLeafTable();
}

// What finished builds leave for the next one: a photograph's tree takes tens of megabytes of
// nodes, and clearing memory the process already holds costs far less than having fresh pages
// mapped and zeroed one fault at a time. Up to kSpareBlocks node blocks are kept (the rest go back
// at once), and the largest leaf table and heap array; all of it goes back when the process ends.
constexpr int kSpareBlocks = 128;
struct Kept
{
    oct_node_t* blocks = nullptr; // linked through node 0's parent, as in the pool
    int blockCount = 0;
    OctreeLeafTable leaves;
    node_heap heap{0, 0, nullptr};
    ~Kept()
    {
        while (blocks != nullptr)
        {
            oct_node_t* next = blocks[0].parent;
            std::free(blocks);
            blocks = next;
        }
        FreeTable(leaves);
        std::free(heap.buf);
    }
} kept;

// Hands the heap's array to kept when it is the larger one, and frees the other.
void KeepHeapArray(node_heap& h)
{
    if (h.alloc > kept.heap.alloc)
    {
        std::swap(h, kept.heap);
        kept.heap.n = 0;
    }
    std::free(h.buf);
    h = node_heap{0, 0, nullptr};
}

oct_node_t* NewBlock()
{
    oct_node_t* block = kept.blocks;
    if (block != nullptr)
    {
        kept.blocks = block[0].parent;
        --kept.blockCount;
        std::memset(static_cast<void*>(block), 0, kBlockNodes * sizeof(oct_node_t));
    }
    else
    {
        block = static_cast<oct_node_t*>(std::calloc(kBlockNodes, sizeof(oct_node_t)));
        if (block == nullptr)
            throw std::bad_alloc();
    }
    block[0].parent = pool;
    pool = block;
    return block;
}

oct_node_t* NodeNew(uint8_t kidIdx, uint8_t depth, oct_node_t* parent)
{
    if (len < 2)
    {
        NewBlock();
        len = kBlockNodes - 1;
    }
    oct_node_t* node = pool + len--;
    node->kid_idx = kidIdx;
    node->depth = depth;
    node->parent = parent;
    return node;
}

void FreePool()
{
    while (pool != nullptr)
    {
        oct_node_t* previous = pool[0].parent;
        if (kept.blockCount < kSpareBlocks)
        {
            pool[0].parent = kept.blocks;
            kept.blocks = pool;
            ++kept.blockCount;
        }
        else
        {
            std::free(pool);
        }
        pool = previous;
    }
}

// The heap's one allocation holds alloc node pointers followed by alloc keys, so that comparisons
// read the keys side by side instead of visiting the nodes, and freeing buf frees both.
inline uint64_t* Keys(node_heap const* h)
{
    return reinterpret_cast<uint64_t*>(h->buf + h->alloc);
}

// Fewer children first, then the smaller pixel count scaled down by depth: the order of the keys.
inline uint64_t KeyOf(oct_node_t const* node)
{
    return uint64_t(node->n_kids) << 32 | (node->count >> node->depth);
}

inline void Place(node_heap* h, uint64_t* keys, uint32_t slot, oct_node_t* node, uint64_t key)
{
    h->buf[slot] = node;
    keys[slot] = key;
    node->heap_idx = slot;
}

uint32_t SiftUp(node_heap* h, uint32_t i)
{
    uint64_t* const keys = Keys(h);
    oct_node_t* node = h->buf[i];
    uint64_t const key = keys[i];
    while (i > 1 && key < keys[i / 2])
    {
        Place(h, keys, i, h->buf[i / 2], keys[i / 2]);
        i /= 2;
    }
    Place(h, keys, i, node, key);
    return i;
}

uint32_t SiftDown(node_heap* h, uint32_t i)
{
    uint64_t* const keys = Keys(h);
    oct_node_t* node = h->buf[i];
    uint64_t const key = keys[i];
    for (;;)
    {
        uint32_t child = 2 * i;
        if (child >= h->n)
            break;
        if (child + 1 < h->n && keys[child + 1] < keys[child])
            ++child;
        if (!(keys[child] < key))
            break;
        Place(h, keys, i, h->buf[child], keys[child]);
        i = child;
    }
    Place(h, keys, i, node, key);
    return i;
}

} // namespace

oct_node_t* node_insert(oct_node_t* root, unsigned char const* rgb)
{
    oct_node_t* node = root;
    uint8_t depth = 1;
    for (unsigned bit = 128; bit >= 2; bit >>= 1, ++depth)
    {
        uint8_t i = uint8_t(((rgb[1] & bit) ? 4 : 0) | ((rgb[0] & bit) ? 2 : 0) | ((rgb[2] & bit) ? 1 : 0));
        if (node->kids[i] == nullptr)
        {
            oct_node_t* kid = NodeNew(i, depth, node);
            ++node->n_kids;
            node->kids[i] = kid;
        }
        node = node->kids[i];
    }
    node->r += rgb[0];
    node->g += rgb[1];
    node->b += rgb[2];
    ++node->count;
    return node;
}

void heap_add(node_heap* h, oct_node_t* node)
{
    if (node->flags & 1)
    {
        Keys(h)[node->heap_idx] = KeyOf(node);
        SiftUp(h, SiftDown(h, node->heap_idx));
        return;
    }
    node->flags |= 1;
    if (h->n == 0)
        h->n = 1;
    if (h->n >= h->alloc)
    {
        // Doubling keeps the copies on growth to a constant share of the slots added.
        uint32_t alloc = std::max(h->alloc, kHeapFirstSlots);
        while (h->n >= alloc)
            alloc *= 2;
        auto* buf = static_cast<oct_node_t**>(std::realloc(h->buf, alloc * (sizeof(oct_node_t*) + sizeof(uint64_t))));
        if (buf == nullptr)
            throw std::bad_alloc(); // the old array stays with the heap and is freed with it
        // The keys move up to their new place behind the larger pointer array.
        std::memmove(buf + alloc, buf + h->alloc, h->alloc * sizeof(uint64_t));
        h->buf = buf;
        h->alloc = alloc;
    }
    Place(h, Keys(h), h->n, node, KeyOf(node));
    ++h->n;
    SiftUp(h, h->n - 1);
}

oct_node_t* pop_heap(node_heap* h)
{
    if (h->n < 2)
        return nullptr;
    oct_node_t* top = h->buf[1];
    --h->n;
    if (h->n == 1)
    {
        h->buf[1] = nullptr;
        return top;
    }
    oct_node_t* last = h->buf[h->n];
    h->buf[h->n] = nullptr;
    Place(h, Keys(h), 1, last, Keys(h)[h->n]);
    SiftDown(h, 1);
    return top;
}

OctreeQuantEngine::OctreeQuantEngine() : m_Palette(), m_Heap{0, 0, nullptr}, m_Root(nullptr) {}

OctreeQuantEngine::~OctreeQuantEngine()
{
    FreePool();
    KeepHeapArray(m_Heap);
    FreeLeafTable();
}

int OctreeQuantEngine::PoolBlockCount()
{
    int blocks = 0;
    for (oct_node_t* block = pool; block != nullptr; block = block[0].parent)
        ++blocks;
    return blocks;
}

void OctreeQuantEngine::FreeLeafTable()
{
    // The largest table is kept for the next build, like the node blocks.
    if (m_Leaves.mask > kept.leaves.mask)
        std::swap(m_Leaves, kept.leaves);
    FreeTable(m_Leaves);
}

void OctreeQuantEngine::GrowLeafTable()
{
    if (m_Leaves.mask == 0 && kept.leaves.mask != 0)
    {
        std::swap(m_Leaves, kept.leaves);
        std::memset(m_Leaves.keys, 0, (size_t(m_Leaves.mask) + 1) * sizeof(uint32_t));
        m_Leaves.used = 0;
        return;
    }
    OctreeLeafTable grown;
    grown.mask = m_Leaves.mask != 0 ? m_Leaves.mask * 2 + 1 : kLeafTableFirstSlots - 1;
    grown.used = m_Leaves.used;
    grown.keys = static_cast<uint32_t*>(std::calloc(size_t(grown.mask) + 1, sizeof(uint32_t)));
    grown.leaves = static_cast<oct_node_t**>(std::malloc((size_t(grown.mask) + 1) * sizeof(oct_node_t*)));
    if (grown.keys == nullptr || grown.leaves == nullptr)
    {
        FreeTable(grown);
        throw std::bad_alloc(); // the old table stays and is freed with the engine
    }
    for (uint32_t i = 0; m_Leaves.mask != 0 && i <= m_Leaves.mask; ++i)
    {
        uint32_t const stored = m_Leaves.keys[i];
        if (stored == 0)
            continue;
        uint32_t slot = LeafSlot(stored - 1, grown.mask);
        while (grown.keys[slot] != 0)
            slot = (slot + 1) & grown.mask;
        grown.keys[slot] = stored;
        grown.leaves[slot] = m_Leaves.leaves[i];
    }
    FreeTable(m_Leaves);
    m_Leaves = grown;
}

inline oct_node_t*& OctreeQuantEngine::LeafFor(uint32_t key)
{
    uint32_t slot = LeafSlot(key, m_Leaves.mask);
    for (;;)
    {
        uint32_t const stored = m_Leaves.keys[slot];
        if (stored == key + 1)
            return m_Leaves.leaves[slot];
        if (stored == 0)
            break;
        slot = (slot + 1) & m_Leaves.mask;
    }
    // A new colour: kept at most half full, so probes stay short.
    if (2 * (m_Leaves.used + 1) > m_Leaves.mask + 1)
    {
        GrowLeafTable();
        slot = LeafSlot(key, m_Leaves.mask);
        while (m_Leaves.keys[slot] != 0)
            slot = (slot + 1) & m_Leaves.mask;
    }
    ++m_Leaves.used;
    m_Leaves.keys[slot] = key + 1;
    m_Leaves.leaves[slot] = nullptr;
    return m_Leaves.leaves[slot];
}

void OctreeQuantEngine::work(unsigned char const* rgba, unsigned width, unsigned height, unsigned ncolors)
{
    Begin();
    Add(rgba, size_t(width) * height);
    Finish(ncolors);
}

void OctreeQuantEngine::Begin()
{
    KeepHeapArray(m_Heap);
    std::swap(m_Heap, kept.heap); // an empty heap with the kept array's slots, if any
    std::fill(m_Palette, m_Palette + 256, Pixel32(-1.0f, -1.0f, -1.0f, -1.0f));
    m_Root = nullptr;
    FreeLeafTable();
    GrowLeafTable();

    pool = nullptr;
    NewBlock();
    m_Root = pool + (kBlockNodes - 1);
    len = kBlockNodes - 2;
}

void OctreeQuantEngine::Add(unsigned char const* rgba, size_t pixels)
{
    // Every pixel of one seven-bit colour lands in the same leaf, so the walk down the tree is done
    // once per colour and the table finds the leaf after that; a run of one colour does not even
    // ask the table. A leaf's place in the heap depends only on its count >> 7 (leaves sit at depth
    // 7 and have no children), so the heap is reordered when a leaf is new and when its count
    // reaches a multiple of 128: exactly the steps at which re-adding it after every pixel would
    // move anything, in the same order.
    uint32_t lastKey = ~0u;
    oct_node_t* last = nullptr;
    for (size_t i = 0; i < pixels; ++i)
    {
        unsigned char const* rgb = rgba + i * 4;
        uint32_t const key = (uint32_t(rgb[0] >> 1) << 14) | (uint32_t(rgb[1] >> 1) << 7) | (rgb[2] >> 1);
        if (key != lastKey)
        {
            oct_node_t*& leaf = LeafFor(key);
            lastKey = key;
            if (leaf == nullptr)
            {
                leaf = node_insert(m_Root, rgb);
                heap_add(&m_Heap, leaf);
                last = leaf;
                continue;
            }
            last = leaf;
        }
        last->r += rgb[0];
        last->g += rgb[1];
        last->b += rgb[2];
        if ((++last->count & 127u) == 0)
            heap_add(&m_Heap, last);
    }
}

void OctreeQuantEngine::Finish(unsigned ncolors)
{
    // Out-of-range counts would fold the root away or overrun the palette.
    ncolors = std::min(std::max(ncolors, 1u), 256u);
    FreeLeafTable();

    while (m_Heap.n > ncolors + 1)
    {
        oct_node_t* node = pop_heap(&m_Heap);
        oct_node_t* parent = node->parent;
        if (parent == nullptr)
            break; // only the root is left; cannot happen for ncolors >= 1
        parent->count += node->count;
        parent->r += node->r;
        parent->g += node->g;
        parent->b += node->b;
        --parent->n_kids;
        parent->kids[node->kid_idx] = nullptr;
        heap_add(&m_Heap, parent);
    }

    for (uint32_t k = 1; k < m_Heap.n && k <= 256; ++k)
    {
        oct_node_t const* node = m_Heap.buf[k];
        double const inv = 1.0 / node->count;
        m_Palette[k - 1] = Pixel32(1.0f, float(double(node->r) * inv / 255.0), float(double(node->g) * inv / 255.0),
                                   float(double(node->b) * inv / 255.0));
    }
}

} // namespace ImageLib
