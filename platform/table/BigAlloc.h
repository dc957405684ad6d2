#pragma once
// An allocator for the large column buffers of a table: blocks of several megabytes come
// straight from the system in huge pages, so filling a loaded table costs a few page faults
// instead of one per 4 KB (which on a virtual machine is most of the cost of opening a table).

#include <cstddef>
#include <cstdlib>
#include <new>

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
    template <class U> bool operator==(const BigAlloc<U>&) const { return true; }
};
