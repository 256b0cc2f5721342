#pragma once
// The script engine's allocator. Every block it hands out carries its size in front of it, so the
// bytes the engine holds are counted against the script's memory budget (Context::m_ResourceBudget)
// without a lookup per allocation. It refuses what would pass the budget, and everything once the
// time bound of the running evaluation has passed: the engine then fails the built-in that asked
// (an array join, a sort, a string that keeps growing) with a script error, as it fails bytecode at
// the bound, instead of running on inside code that never looks at the clock.
//
// The user data is the heap's ScriptDeadline, or null for no time bound.

#include <duktape.h>

namespace ScriptHeap
{
void* Alloc(void* udata, duk_size_t size);
void* Realloc(void* udata, void* block, duk_size_t size);
void Free(void* udata, void* block);
} // namespace ScriptHeap
