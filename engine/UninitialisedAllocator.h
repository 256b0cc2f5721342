#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// A vector allocator that leaves the elements a vector grows by uninitialised (default-initialised),
// for pixel buffers that are written whole right after they are made: clearing them first would
// only cost a pass over memory.
template <class T>
class UninitialisedAllocator : public std::allocator<T>
{
public:
    template <class U>
    struct rebind
    {
        using other = UninitialisedAllocator<U>;
    };

    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(UninitialisedAllocator<U> const&) noexcept
    {
    }

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
