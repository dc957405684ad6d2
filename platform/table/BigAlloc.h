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
// The whole pages of a block's unused end given back to the system (they read as zeros when
// next used): what a loaded table reserved and did not fill costs no memory.
void releaseUnused(void* from, std::size_t bytes);

// While a region lives on a thread, the large blocks that thread allocates are cut from one
// stretch of memory of the given size, in huge pages: a table about to be loaded sizes it for
// all its buffers at once, so that many buffers of a few hundred kilobytes each do not cost a
// page fault per 4 KB. The memory of a block goes back to the system when it is freed, the
// stretch itself when its last block is. Regions too small to gain anything are not made.
class Region {
public:
    explicit Region(std::size_t bytes);
    ~Region();
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    // What a block of this many bytes takes of a region (zero for a block that never comes
    // from one).
    static std::size_t room(std::size_t bytes);
    struct Stretch;

private:
    Stretch* m_stretch = nullptr;
    Stretch* m_outer = nullptr;
    bool m_outerPopulate = false;
};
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
