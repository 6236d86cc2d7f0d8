#include "core/block_pool.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "core/immortal.h"
#include "core/sanitizer.h"

namespace vandrel::detail {

#if defined(VANDREL_PLAIN_HEAP)

void* block_pool_allocate(std::size_t bytes) { return ::operator new(bytes); }
void block_pool_deallocate(void* p, std::size_t) noexcept { ::operator delete(p); }
std::size_t block_pool_regions() noexcept { return 0; }
std::size_t block_pool_spares() noexcept { return 0; }

#else

namespace {

// Blocks per region of each class, largest block first: about four classes
// per doubling, so a block is at most a quarter larger than its request.
constexpr std::array<unsigned, 23> kSlots = {2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 20,
                                             24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128};
constexpr std::size_t kClasses = kSlots.size();
constexpr std::size_t kAlign = 64;

constexpr std::size_t slot_bytes(std::size_t cls) {
    return kHugePage / kSlots[cls] / kAlign * kAlign;
}
static_assert(slot_bytes(kClasses - 1) == kMediumBlock);
static_assert(slot_bytes(0) == kLargestPooled);

// Under AddressSanitizer every block is followed by at least this much of
// its slot, poisoned, so that a write past the block is reported.
#if defined(VANDREL_POISONED)
constexpr std::size_t kRedzone = 64;
#else
constexpr std::size_t kRedzone = 0;
#endif

// The class of a request: the one of the smallest blocks that holds it.
std::size_t class_of(std::size_t bytes) {
    const std::size_t need = bytes + kRedzone < kLargestPooled ? bytes + kRedzone : kLargestPooled;
    std::size_t cls = kClasses - 1;
    while (slot_bytes(cls) < need) --cls;
    return cls;
}

// What the pool knows of a region; kept on the ordinary heap, so that the
// region itself holds nothing but blocks and a block never shares a page
// with bookkeeping.
struct Region {
    char* base = nullptr;
    Region* prev = nullptr;  // in its class's list of regions with a free slot
    Region* next = nullptr;
    std::uint64_t used[2] = {0, 0};  // one bit per slot
    std::size_t cls = 0;
    unsigned live = 0;
};

struct Pool {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, Region*> regions;  // by base address
    Region* open[kClasses] = {};  // regions with a free slot, by class
    std::size_t in_class[kClasses] = {};  // regions holding blocks, by class
    std::size_t on_heap[kClasses] = {};   // blocks from the ordinary heap, by class
    char* spares[kSpareRegions] = {};
    std::size_t spare_count = 0;
};

Pool& pool() {
    return immortal<Pool>();
}

void link(Pool& p, Region* r) {
    r->prev = nullptr;
    r->next = p.open[r->cls];
    if (r->next) r->next->prev = r;
    p.open[r->cls] = r;
}

void unlink(Pool& p, Region* r) {
    if (r->prev)
        r->prev->next = r->next;
    else
        p.open[r->cls] = r->next;
    if (r->next) r->next->prev = r->prev;
    r->prev = r->next = nullptr;
}

// An empty region: a spare one, or one freshly mapped and poisoned whole.
char* take_region(Pool& p) {
    if (p.spare_count) return p.spares[--p.spare_count];
    auto* base = static_cast<char*>(map_region(kHugePage));
    if (!base) throw std::bad_alloc();
    poison(base, kHugePage);
    return base;
}

// Keeps an empty region for later while there are few, else unmaps it;
// true when the heap should be trimmed (count_released).
bool give_back(Pool& p, char* base) noexcept {
    if (p.spare_count < kSpareRegions) {
        p.spares[p.spare_count++] = base;
        return false;
    }
    unmap_region(base, kHugePage);
    return count_released(kHugePage);
}

Region* open_region(Pool& p, std::size_t cls) {
    char* base = take_region(p);
    Region* r = nullptr;
    try {
        r = new Region;
        r->base = base;
        r->cls = cls;
        p.regions.emplace(reinterpret_cast<std::uintptr_t>(base), r);
    } catch (...) {
        delete r;
        give_back(p, base);
        throw;
    }
    link(p, r);
    ++p.in_class[cls];
    return r;
}

}  // namespace

void* block_pool_allocate(std::size_t bytes) {
    const std::size_t cls = class_of(bytes);
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    if (!p.in_class[cls] && p.on_heap[cls] < kHeapFirstBlocks) {
        // A class in light use (a list's store, a cache's few shapes of some
        // length) stays on the ordinary heap, which holds only what its
        // blocks touch and often has warm memory for them.
        ++p.on_heap[cls];
        lock.unlock();
        try {
            return ::operator new(bytes);
        } catch (...) {
            lock.lock();
            --p.on_heap[cls];
            throw;
        }
    }
    Region* r = p.open[cls];
    if (!r) r = open_region(p, cls);
    const unsigned word = r->used[0] == ~std::uint64_t(0) ? 1 : 0;
    const unsigned bit = static_cast<unsigned>(std::countr_one(r->used[word]));
    r->used[word] |= std::uint64_t(1) << bit;
    if (++r->live == kSlots[cls]) unlink(p, r);
    char* block = r->base + (word * 64 + bit) * slot_bytes(cls);
    unpoison(block, bytes);  // the rest of the slot stays poisoned
    return block;
}

void block_pool_deallocate(void* ptr, std::size_t bytes) noexcept {
    const std::size_t cls = class_of(bytes);
    const std::size_t size = slot_bytes(cls);
    char* block = static_cast<char*>(ptr);
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    const auto it = p.regions.find(reinterpret_cast<std::uintptr_t>(ptr) & ~(kHugePage - 1));
    if (it == p.regions.end()) {
        // A heap block: no region of ours overlaps the heap's memory.
        --p.on_heap[cls];
        lock.unlock();
        ::operator delete(ptr);
        return;
    }
    if (it->second->cls != cls) std::abort();  // not a block of ours
    Region* r = it->second;
    const std::size_t slot = static_cast<std::size_t>(block - r->base) / size;
#if defined(VANDREL_POISONED)
    // Freed blocks are scanned by the leak check (use_poisoned): clearing
    // them leaves no stale pointer to hide a leak. A block freed twice is
    // reported here.
    std::memset(block, 0, bytes);
#endif
    poison(block, size);
    r->used[slot / 64] &= ~(std::uint64_t(1) << (slot % 64));
    if (r->live-- == kSlots[cls]) link(p, r);
    if (r->live) return;
    unlink(p, r);
    p.regions.erase(it);
    --p.in_class[cls];
    const bool trim = give_back(p, r->base);
    delete r;
    lock.unlock();
    if (trim) trim_heap();
}

std::size_t block_pool_regions() noexcept {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.regions.size() + p.spare_count;
}

std::size_t block_pool_spares() noexcept {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.spare_count;
}

#endif

}  // namespace vandrel::detail
