#include "scripting/ScriptHeap.h"

#include "engine/Context.h"
#include "scripting/duktape/ScriptDeadline.h"

#include <cstddef>
#include <cstdlib>

namespace
{

// The size header keeps the block behind it aligned as malloc's own blocks are.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t)
                                                                                : sizeof(std::size_t);
// Only large allocations are refused at the bound: they are what a runaway built-in makes (a string
// or buffer that keeps growing), and each refusal makes the engine collect garbage several times over
// before it gives up. Small ones go on, so the error that ends the evaluation can be made at once.
// The clock is read once per many megabytes of them (ScriptDeadline::refusesAllocation).
constexpr duk_size_t kLargeAllocation = 4096;

// Allocations left before the test's refusals begin; 0 while no test asks for them.
thread_local uint64_t t_RefusalsIn = 0;

bool TestRefuses()
{
    if (t_RefusalsIn <= 1)
        return t_RefusalsIn == 1;
    --t_RefusalsIn;
    return false;
}

bool TimeRefuses(void* udata, duk_size_t size)
{
    return size >= kLargeAllocation && udata && static_cast<ScriptDeadline*>(udata)->refusesAllocation(size);
}

// The budget the heap counts against: the one the deadline carries, found once per call.
ResourceBudget& Budget(void* udata)
{
    ResourceBudget* budget = udata ? static_cast<ScriptDeadline const*>(udata)->budget() : nullptr;
    return budget ? *budget : Context::Current().m_ResourceBudget;
}

std::size_t& SizeOf(void* block)
{
    return *reinterpret_cast<std::size_t*>(static_cast<unsigned char*>(block) - kHeader);
}

void* Start(void* block)
{
    return static_cast<unsigned char*>(block) - kHeader;
}

} // namespace

void* ScriptHeap::Alloc(void* udata, duk_size_t size)
{
    ResourceBudget& budget = Budget(udata);
    if (size > duk_size_t(-1) - kHeader || TestRefuses() || TimeRefuses(udata, size) || !budget.fits(size))
        return nullptr;
    auto* start = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (!start)
        return nullptr;
    *reinterpret_cast<std::size_t*>(start) = size;
    budget.heapGrew(size);
    return start + kHeader;
}

void* ScriptHeap::Realloc(void* udata, void* block, duk_size_t size)
{
    if (!block)
        return Alloc(udata, size);
    if (size == 0)
    {
        Free(udata, block);
        return nullptr;
    }
    ResourceBudget& budget = Budget(udata);
    std::size_t const old = SizeOf(block);
    if (size > old &&
        (size > duk_size_t(-1) - kHeader || TestRefuses() || TimeRefuses(udata, size) || !budget.fits(size - old)))
        return nullptr;
    auto* start = static_cast<unsigned char*>(std::realloc(Start(block), kHeader + size));
    if (!start)
        return nullptr;
    *reinterpret_cast<std::size_t*>(start) = size;
    budget.heapShrank(old);
    budget.heapGrew(size);
    return start + kHeader;
}

void ScriptHeap::Free(void* udata, void* block)
{
    if (!block)
        return;
    Budget(udata).heapShrank(SizeOf(block));
    std::free(Start(block));
}

void ScriptHeap::RefuseFrom(uint64_t allocation)
{
    t_RefusalsIn = allocation;
}
