/*
 * Checks the host's handle store. A handle made with a size points at the block that lock returns,
 * and lock and unlock keep a per-handle count. Misuse, such as a second dispose or an unlock with
 * no lock, is counted in badCalls and not carried out. Switches make allocation or locking fail on
 * demand.
 */
#include "host/HandleStore.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace
{

using host::HandleStore;

TEST(HandleStore, HandlesPointAtTheirBlocks)
{
    HandleStore store;
    PF_Handle handle = store.create(64);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(store.size(handle), 64u);

    auto* block = static_cast<unsigned char*>(store.lock(handle));
    ASSERT_NE(block, nullptr);
    // The handle dereferences to the same address that lock returned.
    EXPECT_EQ(*handle, block);
    // Fresh memory is not cleared: modules clear what they rely on.
    EXPECT_EQ(block[0], HandleStore::kFreshByte);
    EXPECT_EQ(block[63], HandleStore::kFreshByte);
    EXPECT_EQ(store.lockCount(handle), 1);
    store.unlock(handle);
    EXPECT_EQ(store.lockCount(handle), 0);

    // A zero-size request still gets a handle with its own non-null block, distinct from the other
    // one.
    PF_Handle empty = store.create(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(*empty, nullptr);
    EXPECT_NE(*empty, *handle);
    EXPECT_EQ(store.liveCount(), 2u);

    store.dispose(handle);
    EXPECT_FALSE(store.contains(handle));
    EXPECT_EQ(store.liveCount(), 1u);
    EXPECT_EQ(store.badCalls(), 0);
}

TEST(HandleStore, MisuseIsCountedNotFollowed)
{
    HandleStore store;
    PF_Handle handle = store.create(8);
    store.dispose(handle);
    store.dispose(handle);
    EXPECT_EQ(store.lock(handle), nullptr);
    store.unlock(handle);
    PF_Handle other = store.create(8);
    store.unlock(other); // never locked
    // Four bad calls: the second dispose, the lock and the unlock of the disposed handle, and the
    // unlock of the handle that was never locked.
    EXPECT_EQ(store.badCalls(), 4);
    EXPECT_EQ(store.liveCount(), 1u);
}

TEST(HandleStore, FailuresOnRequest)
{
    HandleStore store;
    store.setFailAllocations(true);
    EXPECT_EQ(store.create(8), nullptr);
    store.setFailAllocations(false);
    PF_Handle handle = store.create(8);
    store.setFailLocks(true);
    EXPECT_EQ(store.lock(handle), nullptr);
    EXPECT_EQ(store.lockCount(handle), 0);
    // Memory the system cannot give is refused, not thrown.
    store.setFailLocks(false);
    // A SIZE_MAX request returns a null handle instead of throwing.
    EXPECT_EQ(store.create(SIZE_MAX), nullptr);
}

} // namespace
