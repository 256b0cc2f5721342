#pragma once
// The host's movable memory blocks. A handle points at its block pointer, so modules may
// dereference it directly. Every block still alive is freed with the store.

#include <cstddef>
#include <map>
#include <memory>

#include "sdk/Types.h"

namespace host
{

class HandleStore
{
public:
    HandleStore() = default;
    ~HandleStore();
    HandleStore(const HandleStore&) = delete;
    HandleStore& operator=(const HandleStore&) = delete;

    // Null when the memory is not there (or allocations are made to fail). New blocks are filled
    // with kFreshByte, not zero, so a module that relies on cleared memory shows it.
    PF_Handle create(std::size_t size);
    // Null for a handle this store did not make (or when locks are made to fail).
    void* lock(PF_Handle handle);
    void unlock(PF_Handle handle);
    // Unknown handles, and handles disposed of already, are ignored and counted as bad calls.
    void dispose(PF_Handle handle);

    bool contains(PF_Handle handle) const;
    std::size_t size(PF_Handle handle) const;
    int lockCount(PF_Handle handle) const;
    std::size_t liveCount() const
    {
        return m_Records.size();
    }
    int badCalls() const
    {
        return m_BadCalls;
    }

    // Lets tests take the module down its out-of-memory roads.
    void setFailAllocations(bool fail)
    {
        m_FailAllocations = fail;
    }
    void setFailLocks(bool fail)
    {
        m_FailLocks = fail;
    }

    static constexpr unsigned char kFreshByte = 0xA5;

private:
    struct Record
    {
        // First member: the handle is the address of this pointer.
        void* m_Block = nullptr;
        std::size_t m_Size = 0;
        int m_Locks = 0;
    };

    Record* find(PF_Handle handle) const;

    std::map<PF_Handle, std::unique_ptr<Record>> m_Records;
    int m_BadCalls = 0;
    bool m_FailAllocations = false;
    bool m_FailLocks = false;
};

} // namespace host
