// The large column buffers of the tables: straight from the system, in huge pages where they
// are large, cut from one region where a table about to be loaded asks for one.

#include "platform/table/BigAlloc.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

#include <sys/mman.h>

namespace {
constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kMapped = std::size_t(256) << 10; // smaller blocks come from malloc
constexpr std::size_t kHuge = 2 * kHugePage;            // from here on in huge pages
constexpr std::size_t kAlign = 64;

std::size_t roundUp(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}
std::size_t mappedSize(std::size_t bytes) {
    return roundUp(bytes, bytes >= kHuge ? kHugePage : kPage);
}

// size bytes of fresh memory, in huge pages when huge (size a multiple of the page used).
void* mapFresh(std::size_t size, bool huge) {
    const std::size_t extra = huge ? kHugePage : 0; // room to align to a huge page
    void* raw =
        ::mmap(nullptr, size + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    if (!huge)
        return raw;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t at = roundUp(start, kHugePage);
    if (at > start)
        ::munmap(raw, at - start);
    if (const std::size_t tail = start + size + extra - (at + size))
        ::munmap(reinterpret_cast<void*>(at + size), tail);
    ::madvise(reinterpret_cast<void*>(at), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(at);
}
} // namespace

struct BigAllocDetail::Region::Stretch {
    std::uintptr_t start = 0, end = 0, next = 0;
    std::size_t live = 0; // blocks cut and not yet freed
    bool open = true;     // its region still cuts blocks
};

namespace {
std::mutex g_lock; // guards the stretches
std::map<std::uintptr_t, BigAllocDetail::Region::Stretch*> g_stretches; // by end
thread_local BigAllocDetail::Region::Stretch* t_stretch = nullptr;
thread_local bool t_populate = false; // blocks of a small region: their pages made in one call

// The whole pages inside [at, at + bytes) go back to the system; they read as zeros after.
void dropPages(std::uintptr_t at, std::size_t bytes) {
    const std::uintptr_t first = roundUp(at, kPage);
    const std::uintptr_t last = (at + bytes) / kPage * kPage;
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// Caller holds g_lock.
void releaseIfDone(BigAllocDetail::Region::Stretch* s) {
    if (s->live || s->open)
        return;
    g_stretches.erase(s->end);
    ::munmap(reinterpret_cast<void*>(s->start), s->end - s->start);
    delete s;
}
} // namespace

std::size_t BigAllocDetail::Region::room(std::size_t bytes) {
    return bytes < kMapped ? 0 : roundUp(bytes, kAlign);
}

BigAllocDetail::Region::Region(std::size_t bytes)
    : m_outer(t_stretch), m_outerPopulate(t_populate) {
    if (bytes < kHuge) {
        t_populate = true; // the blocks' own pages serve as well, made in one call each
        return;
    }
    const std::size_t size = roundUp(bytes, kHugePage);
    auto* s = new Stretch;
    try {
        s->start = reinterpret_cast<std::uintptr_t>(mapFresh(size, true));
    } catch (...) {
        delete s;
        return; // the blocks are made one by one
    }
    s->end = s->start + size;
    s->next = s->start;
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        g_stretches[s->end] = s;
    }
    m_stretch = s;
    t_stretch = s;
}

BigAllocDetail::Region::~Region() {
    t_populate = m_outerPopulate;
    if (!m_stretch)
        return;
    t_stretch = m_outer;
    const std::lock_guard<std::mutex> lock(g_lock);
    m_stretch->open = false;
    releaseIfDone(m_stretch);
}

void* BigAllocDetail::allocate(std::size_t bytes) {
    if (bytes < kMapped) {
        if (void* p = std::malloc(bytes ? bytes : 1))
            return p;
        throw std::bad_alloc();
    }
    if (Region::Stretch* s = t_stretch) {
        const std::size_t need = Region::room(bytes);
        const std::lock_guard<std::mutex> lock(g_lock);
        if (s->end - s->next >= need) {
            const std::uintptr_t at = s->next;
            s->next += need;
            ++s->live;
            return reinterpret_cast<void*>(at);
        }
    }
    void* p = mapFresh(mappedSize(bytes), bytes >= kHuge);
    if (t_populate && bytes < kHuge)
        ::madvise(p, mappedSize(bytes), MADV_POPULATE_WRITE);
    return p;
}

void BigAllocDetail::deallocate(void* p, std::size_t bytes) {
    if (bytes < kMapped) {
        std::free(p);
        return;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        const auto it = g_stretches.upper_bound(at);
        if (it != g_stretches.end() && it->second->start <= at) {
            Region::Stretch* s = it->second;
            // The whole pages of the block go back at once; the stretch when it is empty.
            dropPages(at, bytes);
            --s->live;
            releaseIfDone(s);
            return;
        }
    }
    ::munmap(p, mappedSize(bytes));
}

void BigAllocDetail::releaseUnused(void* from, std::size_t bytes) {
    if (bytes >= kMapped) // less is not worth a system call
        dropPages(reinterpret_cast<std::uintptr_t>(from), bytes);
}
