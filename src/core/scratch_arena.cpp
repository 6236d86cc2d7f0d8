#include "core/scratch_arena.h"

#include <cstring>
#include <mutex>

#include "core/bulk_allocator.h"
#include "core/huge_pages.h"
#include "core/immortal.h"
#include "core/sanitizer.h"

namespace vandrel::detail {

#if defined(VANDREL_PLAIN_HEAP)

void* scratch_allocate(std::size_t bytes) { return ::operator new(bytes); }
void scratch_deallocate(void* p, std::size_t) noexcept { ::operator delete(p); }

#else

namespace {

// Tables below this size are cheap on the ordinary heap.
constexpr std::size_t kSmallTable = 16 * 1024;
constexpr std::size_t kAlign = 64;

struct Arena {
    std::mutex mutex;
    char* base = nullptr;  // one huge page, mapped on first use
    std::size_t used = 0;
    std::size_t live = 0;  // tables handed out and not yet freed
    // Bytes of small tables in use now, and their most since the heap was
    // last trimmed for them.
    std::size_t small_live = 0;
    std::size_t small_peak = 0;
};

Arena& arena() {
    return immortal<Arena>();
}

// Only tables of these sizes are ever carved from the region.
bool arena_size(std::size_t bytes) { return bytes >= kSmallTable && bytes <= kHugePage; }

bool in_arena(const Arena& a, const void* p) {
    const char* c = static_cast<const char*>(p);
    return a.base && c >= a.base && c < a.base + kHugePage;
}

}  // namespace

void* scratch_allocate(std::size_t bytes) {
    if (bytes < kSmallTable) {
        void* p = ::operator new(bytes);
        Arena& a = arena();
        std::lock_guard<std::mutex> lock(a.mutex);
        a.small_live += bytes;
        if (a.small_live > a.small_peak) a.small_peak = a.small_live;
        return p;
    }
    if (arena_size(bytes)) {
        Arena& a = arena();
        std::lock_guard<std::mutex> lock(a.mutex);
        if (!a.base) {
            a.base = static_cast<char*>(map_region(kHugePage));
            if (a.base) poison(a.base, kHugePage);  // nothing handed out yet
        }
        const std::size_t size = (bytes + kAlign - 1) / kAlign * kAlign;
        if (a.base && size <= kHugePage - a.used) {
            void* p = a.base + a.used;
            a.used += size;
            ++a.live;
            unpoison(p, bytes);
            return p;
        }
    }
    return bulk_allocate(bytes);
}

void scratch_deallocate(void* p, std::size_t bytes) noexcept {
    if (bytes < kSmallTable) {
        // Small tables come from the ordinary heap. Once the last is freed
        // after decodes that held many megabytes of them at once, the heap
        // gives their pages back; decodes that hold little never trim.
        ::operator delete(p);
        Arena& a = arena();
        std::unique_lock<std::mutex> lock(a.mutex);
        a.small_live -= bytes;
        if (a.small_live || a.small_peak < kHeapTrimEvery) return;
        a.small_peak = 0;
        lock.unlock();
        trim_heap();
        return;
    }
    if (arena_size(bytes)) {
        Arena& a = arena();
        std::lock_guard<std::mutex> lock(a.mutex);
        if (in_arena(a, p)) {
#if defined(VANDREL_POISONED)
            std::memset(p, 0, bytes);  // no stale pointers for the leak check
#endif
            poison(p, bytes);
            if (--a.live == 0) a.used = 0;
            return;
        }
    }
    bulk_deallocate(p, bytes);
}

#endif

}  // namespace vandrel::detail
