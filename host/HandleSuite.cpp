/*
 * Implements the handle suite over the HandleStore of the host serving the current command; with
 * no such host, new and lock give null, size gives 0, and unlock and dispose do nothing.
 */
#include <cstdint>

#include "host/Host.h"
#include "host/HostSuites.h"

namespace host
{

namespace
{

PF_Handle NewHandle(A_u_longlong size)
{
    Host* current = Host::Current();
    // A size that std::size_t cannot hold gets null rather than being cut short by the cast.
    if (!current || size > static_cast<A_u_longlong>(SIZE_MAX))
        return nullptr;
    return current->handles().create(static_cast<std::size_t>(size));
}

void* LockHandle(PF_Handle handle)
{
    Host* current = Host::Current();
    return current ? current->handles().lock(handle) : nullptr;
}

void UnlockHandle(PF_Handle handle)
{
    if (Host* current = Host::Current())
        current->handles().unlock(handle);
}

void DisposeHandle(PF_Handle handle)
{
    if (Host* current = Host::Current())
        current->handles().dispose(handle);
}

A_u_longlong GetHandleSize(PF_Handle handle)
{
    Host* current = Host::Current();
    return current ? current->handles().size(handle) : 0;
}

const PF_HandleSuite2 s_Suite = {NewHandle, LockHandle, UnlockHandle, DisposeHandle, GetHandleSize};

} // namespace

const PF_HandleSuite2* HandleSuiteTable()
{
    return &s_Suite;
}

} // namespace host
