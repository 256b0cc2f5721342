#pragma once
// The script engine's allocator. Every block it hands out carries its size in front of it, so the
// bytes the engine holds are counted against the script's memory budget (the one the heap's
// ScriptDeadline carries, else Context::m_ResourceBudget) without a lookup per allocation. It refuses
// what would pass the budget, and large blocks once the time bound of the running evaluation has
// passed: the engine then fails the built-in that asked (a string or buffer that keeps growing) with
// a script error, as it fails bytecode at the bound.
//
// The user data is the heap's ScriptDeadline, or null for no time bound.

#include <duktape.h>

namespace ScriptHeap
{
void* Alloc(void* udata, duk_size_t size);
void* Realloc(void* udata, void* block, duk_size_t size);
void Free(void* udata, void* block);

// For tests of the engine's paths after a refused block (heap creation included): from the given
// allocation of the calling thread on, counted from this call, every allocation and growth is
// refused; 0 refuses nothing again.
void RefuseFrom(uint64_t allocation);
} // namespace ScriptHeap
