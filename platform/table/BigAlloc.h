#pragma once
// An allocator for the large column buffers of a table: blocks of several megabytes come
// straight from the system in huge pages, so filling a loaded table costs a few page faults
// instead of one per 4 KB (which on a virtual machine is most of the cost of opening a table).

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace BigAllocDetail {
void* allocate(std::size_t bytes);
void deallocate(void* p, std::size_t bytes);
} // namespace BigAllocDetail

template <class T> struct BigAlloc {
    using value_type = T;
    BigAlloc() = default;
    template <class U> BigAlloc(const BigAlloc<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(BigAllocDetail::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { BigAllocDetail::deallocate(p, n * sizeof(T)); }
    // A new element is left uninitialised when no value is given (vector::resize), so a buffer
    // can be grown and then filled with memcpy.
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    template <class U> bool operator==(const BigAlloc<U>&) const { return true; }
};
