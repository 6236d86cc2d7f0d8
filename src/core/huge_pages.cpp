#include "core/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/sanitizer.h"

namespace vandrel::detail {

#if defined(VANDREL_POISONED)

// Under AddressSanitizer the regions are heap blocks, so that its leak
// check scans them for pointers (a sum's terms may live in one) and reports
// a region that nothing holds. A trimmed tail stays poisoned until the whole
// region is given back.
void* map_region(std::size_t bytes, bool) noexcept {
    const std::size_t size = huge_round(bytes);
    if (size < bytes) return nullptr;
    void* p = std::aligned_alloc(kHugePage, size);
    if (p) std::memset(p, 0, size);
    return p;
}

void unmap_region(void* p, std::size_t) noexcept {
    if (!p) return;
    // The heap's own bookkeeping replaces whatever was poisoned here.
    std::free(p);
}

void trim_region(void* p, std::size_t keep, std::size_t bytes) noexcept {
    if (bytes > keep) poison(static_cast<char*>(p) + keep, bytes - keep);
}

void advise_huge_pages(void*, std::size_t) noexcept {}

#else

void* map_region(std::size_t bytes, bool advise) noexcept {
    const std::size_t size = huge_round(bytes);
    if (size < bytes) return nullptr;  // overflow of the rounding
    // Map one huge page more than needed and trim both ends, so the region
    // starts on a 2 MB boundary.
    const std::size_t span = size + kHugePage;
    if (span < size) return nullptr;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (base + kHugePage - 1) / kHugePage * kHugePage;
    const std::size_t head = aligned - base;
    const std::size_t tail = span - head - size;
    if (head) munmap(raw, head);
    if (tail) munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    if (advise) madvise(p, size, MADV_HUGEPAGE);  // refused advice leaves small pages
#else
    (void)advise;
#endif
    return p;
}

void unmap_region(void* p, std::size_t bytes) noexcept {
    if (p) munmap(p, huge_round(bytes));
}

void trim_region(void* p, std::size_t keep, std::size_t bytes) noexcept {
    if (bytes > keep) munmap(static_cast<char*>(p) + keep, bytes - keep);
}

void advise_huge_pages(void* p, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    if (bytes < kAdviseAtLeast) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = start / page * page;
    const std::uintptr_t last = (start + bytes + page - 1) / page * page;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

#endif

namespace {
thread_local int trim_paused = 0;
}  // namespace

HeapTrimPause::HeapTrimPause() noexcept { ++trim_paused; }
HeapTrimPause::~HeapTrimPause() { --trim_paused; }

bool count_released(std::size_t bytes) noexcept {
    if (trim_paused) return false;
    static std::atomic<std::size_t> released{0};
    const std::size_t before = released.fetch_add(bytes, std::memory_order_relaxed);
    return before / kHeapTrimEvery != (before + bytes) / kHeapTrimEvery;
}

bool halved_since_trim(std::size_t live, std::size_t& mark) noexcept {
    if (trim_paused || live > mark / 2 || mark - live < 2) return false;
    mark = live;
    return true;
}

namespace {
std::atomic<HeapTrimHook> trim_hook{nullptr};
}  // namespace

void set_heap_trim_hook(HeapTrimHook hook) noexcept { trim_hook.store(hook); }

void trim_heap() noexcept {
    if (HeapTrimHook hook = trim_hook.load()) hook();
#if defined(__GLIBC__) && !defined(VANDREL_ASAN)
    malloc_trim(0);
#endif
}

}  // namespace vandrel::detail
