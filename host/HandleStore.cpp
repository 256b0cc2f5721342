/*
 * Each block's pointer lives in a heap Record owned by the map, so the handle, which is the
 * address of that pointer, stays valid while other entries come and go; lock, unlock and dispose
 * count unknown handles as bad calls.
 */
#include "host/HandleStore.h"

#include <cstdlib>
#include <cstring>

namespace host
{

HandleStore::~HandleStore()
{
    for (auto& entry : m_Records)
        std::free(entry.second->m_Block);
}

PF_Handle HandleStore::create(std::size_t size)
{
    if (m_FailAllocations)
        return nullptr;
    // malloc(0) may give null; a zero-byte handle still gets a block of its own.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        return nullptr;
    // Only the requested bytes are filled; the one spare byte of a zero-size block is left as
    // malloc gave it.
    std::memset(block, kFreshByte, size);
    auto record = std::make_unique<Record>();
    record->m_Block = block;
    record->m_Size = size;
    PF_Handle handle = &record->m_Block;
    m_Records.emplace(handle, std::move(record));
    return handle;
}

HandleStore::Record* HandleStore::find(PF_Handle handle) const
{
    auto it = m_Records.find(handle);
    return it == m_Records.end() ? nullptr : it->second.get();
}

void* HandleStore::lock(PF_Handle handle)
{
    Record* record = find(handle);
    if (!record)
    {
        ++m_BadCalls;
        return nullptr;
    }
    // A forced lock failure comes after the lookup, so it is not counted as a bad call and adds no
    // lock.
    if (m_FailLocks)
        return nullptr;
    ++record->m_Locks;
    return record->m_Block;
}

void HandleStore::unlock(PF_Handle handle)
{
    Record* record = find(handle);
    // An unlock with no lock outstanding counts as bad, so the lock count never drops below zero.
    if (!record || record->m_Locks == 0)
    {
        ++m_BadCalls;
        return;
    }
    --record->m_Locks;
}

void HandleStore::dispose(PF_Handle handle)
{
    auto it = m_Records.find(handle);
    if (it == m_Records.end())
    {
        ++m_BadCalls;
        return;
    }
    std::free(it->second->m_Block);
    m_Records.erase(it);
}

bool HandleStore::contains(PF_Handle handle) const
{
    return find(handle) != nullptr;
}

std::size_t HandleStore::size(PF_Handle handle) const
{
    Record* record = find(handle);
    return record ? record->m_Size : 0;
}

int HandleStore::lockCount(PF_Handle handle) const
{
    Record* record = find(handle);
    return record ? record->m_Locks : 0;
}

} // namespace host
