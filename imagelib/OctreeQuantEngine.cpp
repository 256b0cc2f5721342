#include "imagelib/OctreeQuantEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace ImageLib
{

namespace
{

constexpr int kBlockNodes = 2048;
constexpr uint32_t kHeapFirstSlots = 1024;

// The newest pool block and the number of nodes not yet handed out in it. Node 0 of every block
// links to the previous block; node 1 is never handed out.
oct_node_t* pool = nullptr;
int32_t len = 0;

oct_node_t* NewBlock()
{
    auto* block = static_cast<oct_node_t*>(std::calloc(kBlockNodes, sizeof(oct_node_t)));
    if (block == nullptr)
        throw std::bad_alloc();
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
        std::free(pool);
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
    std::free(m_Heap.buf);
}

int OctreeQuantEngine::PoolBlockCount()
{
    int blocks = 0;
    for (oct_node_t* block = pool; block != nullptr; block = block[0].parent)
        ++blocks;
    return blocks;
}

void OctreeQuantEngine::work(unsigned char const* rgba, unsigned width, unsigned height, unsigned ncolors)
{
    // Out-of-range counts would fold the root away or overrun the palette.
    ncolors = std::min(std::max(ncolors, 1u), 256u);

    std::free(m_Heap.buf);
    m_Heap = node_heap{0, 0, nullptr};
    std::fill(m_Palette, m_Palette + 256, Pixel32(-1.0f, -1.0f, -1.0f, -1.0f));
    m_Root = nullptr;

    pool = nullptr;
    NewBlock();
    m_Root = pool + (kBlockNodes - 1);
    len = kBlockNodes - 2;

    // Every pixel of one seven-bit colour lands in the same leaf, so the walk down the tree is done
    // once per colour and the table finds the leaf after that. A leaf's place in the heap depends
    // only on its count >> 7 (leaves sit at depth 7 and have no children), so the heap is
    // reordered when a leaf is new and when its count reaches a multiple of 128: exactly the steps
    // at which re-adding it after every pixel would move anything, in the same order.
    std::unique_ptr<oct_node_t*[], void (*)(void*)> leaves(
        static_cast<oct_node_t**>(std::calloc(size_t(1) << 21, sizeof(oct_node_t*))), std::free);
    if (leaves == nullptr)
        throw std::bad_alloc();
    size_t const pixels = size_t(width) * height;
    for (size_t i = 0; i < pixels; ++i)
    {
        unsigned char const* rgb = rgba + i * 4;
        uint32_t const key = (uint32_t(rgb[0] >> 1) << 14) | (uint32_t(rgb[1] >> 1) << 7) | (rgb[2] >> 1);
        oct_node_t*& leaf = leaves[key];
        if (leaf == nullptr)
        {
            leaf = node_insert(m_Root, rgb);
            heap_add(&m_Heap, leaf);
            continue;
        }
        leaf->r += rgb[0];
        leaf->g += rgb[1];
        leaf->b += rgb[2];
        if ((++leaf->count & 127u) == 0)
            heap_add(&m_Heap, leaf);
    }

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
