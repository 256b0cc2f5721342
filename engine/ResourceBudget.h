#pragma once

#include <cstdint>
#include <unordered_map>

// How much memory the objects that the effect script creates (render targets, textures, surfaces,
// shaders, parameters) may hold together: the storage of their GL textures, their pixels in main
// memory, and what any object costs the engine and the driver however small it is. The natives ask
// before they create or resize a resource and refuse as a script error what would pass the limit,
// so a script that creates resources without end costs one evaluation and an error, not the host's
// memory. What the plug-in itself makes for the frames (the instances' render targets and input
// textures) is not counted: it is needed to render at all.
class ResourceBudget
{
public:
    // Every object costs at least this much: the table entry, the GL names behind it, and the
    // driver's smallest allocation for a texture (about a page).
    static constexpr uint64_t ObjectBytes = uint64_t(4) << 10;
    // A linked shader program: the driver's compiled stages and state, whatever its source.
    static constexpr uint64_t ShaderBytes = uint64_t(64) << 10;

    // The smallest limit: the script engine's heap needs about half of it to start with its globals.
    static constexpr uint64_t MinimumLimit = uint64_t(1) << 20;
    // What the resources always leave to the engine's heap (an eighth of a smaller limit), so that
    // the error that refuses a resource can still be made and read.
    static constexpr uint64_t ErrorRoom = uint64_t(64) << 10;

    // The limit asked for in the environment variable QX_SCRIPT_MEMORY, in megabytes (decimals
    // allowed); DefaultLimit() when it is unset. A value that is no number of megabytes from 1 up is
    // told once per process on standard error, and the default used.
    static uint64_t ConfiguredLimit();
    // A quarter of what the process may hold, in whole megabytes: the smallest of the machine's
    // physical memory, its address-space limit and the memory limit of its control group; 1 GB when
    // none is known.
    static uint64_t DefaultLimit();
    // Megabytes as QX_SCRIPT_MEMORY gives them: a finite number of at least MinimumLimit and at most
    // a petabyte, nothing after it. False leaves bytes untouched.
    static bool ParseMegabytes(char const* text, uint64_t& bytes);

    // Byte counts made of sizes the script gives (two 32-bit sides and a depth reach 2^68): sums and
    // products stop at Uncountable, which no limit admits, rather than wrap round to a small count
    // that every limit admits.
    static constexpr uint64_t Uncountable = UINT64_MAX;
    static constexpr uint64_t Sum(uint64_t a, uint64_t b)
    {
        return a > Uncountable - b ? Uncountable : a + b;
    }
    static constexpr uint64_t Product(uint64_t a, uint64_t b)
    {
        return b != 0 && a > Uncountable / b ? Uncountable : a * b;
    }

    // Bytes as the author reads a budget: megabytes with up to six decimals and no trailing zeros
    // ("1.5", "300"), so that the budget told is the one that was set.
    struct Megabytes
    {
        char m_Text[32];
    };
    static Megabytes InMegabytes(uint64_t bytes);

    explicit ResourceBudget(uint64_t limit = 0) : m_Limit(limit) {}

    // Forgets every charge and takes a new limit.
    void reset(uint64_t limit);

    // Whether the resource id may hold bytes from now on (in place of what it is charged with),
    // leaving the engine's heap its room for errors.
    bool allows(uint32_t id, uint64_t bytes) const;
    // The resource id holds bytes from now on (ObjectBytes at least).
    void charge(uint32_t id, uint64_t bytes);
    // The resource id is gone.
    void forget(uint32_t id);

    // The script engine's own heap, kept by its allocator (scripting/ScriptHeap): its bytes count
    // against the same limit as the resources, and survive reset, since the heap outlives the
    // resource context it is reset with.
    void heapGrew(uint64_t bytes)
    {
        m_HeapBytes = Sum(m_HeapBytes, bytes);
    }
    void heapShrank(uint64_t bytes)
    {
        m_HeapBytes -= bytes < m_HeapBytes ? bytes : m_HeapBytes;
    }
    uint64_t heapBytes() const
    {
        return m_HeapBytes;
    }

    // Whether bytes more fit beside everything held now (the resources and the engine's heap).
    bool fits(uint64_t bytes) const
    {
        return bytes != Uncountable && bytes <= m_Limit && used() <= m_Limit - bytes;
    }

    uint64_t used() const
    {
        return Sum(m_Used, m_HeapBytes);
    }
    uint64_t limit() const
    {
        return m_Limit;
    }

private:
    uint64_t chargeOf(uint32_t id) const;

    uint64_t m_Limit;
    uint64_t m_Used = 0;
    uint64_t m_HeapBytes = 0;
    std::unordered_map<uint32_t, uint64_t> m_Charges;
};
