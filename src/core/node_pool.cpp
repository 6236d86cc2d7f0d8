#include "core/node_pool.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "core/bulk_allocator.h"
#include "core/huge_pages.h"
#include "core/immortal.h"
#include "core/sanitizer.h"

namespace vandrel::detail {

#if defined(VANDREL_PLAIN_HEAP)

void* pool_allocate(std::size_t bytes) { return ::operator new(bytes); }
void pool_deallocate(void* p, std::size_t) noexcept { ::operator delete(p); }
std::size_t pool_regions() noexcept { return 0; }
std::size_t pool_spares() noexcept { return 0; }

#else

namespace {

constexpr std::size_t kGranule = 8;   // block sizes are multiples of this
constexpr std::size_t kClasses = 32;  // so blocks up to 256 bytes are pooled

constexpr std::size_t class_bytes(std::size_t cls) { return (cls + 1) * kGranule; }

struct FreeBlock {
    FreeBlock* next;
};

#if defined(VANDREL_POISONED)

// Under AddressSanitizer each block is a heap block of its own, taken once
// and then recycled through free lists by size like any other: the
// sanitizer's redzones then catch a write past a block, and its leak check
// reports a node that is never freed, which a block carved from a shared
// region would hide. Freed blocks are cleared (so the leak check finds no
// stale pointers in them) and poisoned while they wait.
struct Pool {
    std::mutex mutex;
    FreeBlock* head[kClasses] = {};
};

Pool& pool() {
    return immortal<Pool>();
}

void* take(Pool& p, std::size_t cls, std::size_t) {
    FreeBlock* b = p.head[cls];
    if (!b) {
        void* fresh = ::operator new(class_bytes(cls));
        poison(fresh, class_bytes(cls));  // the caller unpoisons what it asked for
        return fresh;
    }
    unpoison(b, sizeof(FreeBlock));
    p.head[cls] = b->next;
    poison(b, class_bytes(cls));
    return b;
}

bool put(Pool& p, std::size_t cls, void* block, std::size_t bytes) {
    std::memset(block, 0, bytes);  // reported when the block was freed already
    auto* b = static_cast<FreeBlock*>(block);
    b->next = p.head[cls];
    p.head[cls] = b;
    poison(block, class_bytes(cls));
    return false;
}

std::size_t region_count(const Pool&) { return 0; }
std::size_t spare_count(const Pool&) { return 0; }

#else

// Blocks are carved from 64 KB chunks of 2 MB huge-page regions, so building
// a long train takes a page fault per 2 MB rather than per 4 KB. A chunk
// holds blocks of one size and keeps its own free list and count of blocks
// in use; a chunk whose last block is freed goes back to its region, and a
// region whose chunks are all unused goes back to the system (or is kept,
// while fewer than kSpareRegions are, for the next train). The pool then
// holds what the live nodes need, not the peak of every size. Each region
// starts with its own bookkeeping, found from a block by masking its
// address.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kChunks = kHugePage / kChunk;
constexpr std::size_t kSpareRegions = 1;
static_assert(kChunks <= 32);
constexpr std::uint32_t kAllChunks = kChunks == 32 ? ~std::uint32_t(0) : (std::uint32_t(1) << kChunks) - 1;

struct Chunk {
    FreeBlock* free = nullptr;  // freed blocks
    char* fresh = nullptr;      // blocks from here to end were never handed out
    char* end = nullptr;
    Chunk* prev = nullptr;  // in its class's list of chunks with room
    Chunk* next = nullptr;
    std::uint32_t live = 0;
    std::uint32_t cls = 0;

    bool full(std::size_t size) const {
        return !free && static_cast<std::size_t>(end - fresh) < size;
    }
};

struct Region {
    Chunk chunks[kChunks];
    Region* prev = nullptr;  // in the list of regions with an unused chunk
    Region* next = nullptr;
    std::uint32_t used = 0;  // one bit per chunk in use
};

// Chunk 0's blocks start after the region's bookkeeping.
constexpr std::size_t kHeader = (sizeof(Region) + 63) / 64 * 64;
static_assert(kHeader < kChunk / 2);

struct Pool {
    std::mutex mutex;
    Chunk* open[kClasses] = {};  // chunks with room, by class
    Region* roomy = nullptr;     // regions with an unused chunk
    std::size_t regions = 0;     // mapped, spares included
    Region* spares[kSpareRegions] = {};
    std::size_t spare_count = 0;
    std::size_t mark = 0;  // most regions in use since the heap was last trimmed for the pool
};

Pool& pool() {
    return immortal<Pool>();
}

template <class T>
void link(T*& head, T* x) {
    x->prev = nullptr;
    x->next = head;
    if (head) head->prev = x;
    head = x;
}

template <class T>
void unlink(T*& head, T* x) {
    if (x->prev)
        x->prev->next = x->next;
    else
        head = x->next;
    if (x->next) x->next->prev = x->prev;
    x->prev = x->next = nullptr;
}

Region* region_of(const void* block) {
    return reinterpret_cast<Region*>(reinterpret_cast<std::uintptr_t>(block) & ~(kHugePage - 1));
}

Region* new_region(Pool& p) {
    void* base = p.spare_count ? p.spares[--p.spare_count] : nullptr;
    if (!base) {
        base = map_region(kHugePage);
        if (!base) throw std::bad_alloc();
        ++p.regions;
    }
    if (p.regions - p.spare_count > p.mark) p.mark = p.regions - p.spare_count;
    Region* r = new (base) Region;
    link(p.roomy, r);
    return r;
}

Chunk* open_chunk(Pool& p, std::size_t cls) {
    Region* r = p.roomy ? p.roomy : new_region(p);
    const unsigned i = static_cast<unsigned>(std::countr_one(r->used));
    r->used |= std::uint32_t(1) << i;
    if (r->used == kAllChunks) unlink(p.roomy, r);
    Chunk* c = &r->chunks[i];
    char* base = reinterpret_cast<char*>(r) + i * kChunk;
    c->free = nullptr;
    c->fresh = base + (i == 0 ? kHeader : 0);
    c->end = base + kChunk;
    c->live = 0;
    c->cls = static_cast<std::uint32_t>(cls);
    link(p.open[cls], c);
    return c;
}

// A chunk whose blocks are all free goes back to its region; a region with
// no chunk in use is kept as a spare or unmapped. True when the heap should
// be trimmed: every 8 MB given back (count_released), and whenever the
// regions in use have halved since the last trim, so that the heap's pages
// freed with the last part of a train go back too.
bool close_chunk(Pool& p, Region* r, Chunk* c) {
    const bool was_full = r->used == kAllChunks;
    r->used &= ~(std::uint32_t(1) << (c - r->chunks));
    if (was_full) link(p.roomy, r);
    if (r->used) return false;
    unlink(p.roomy, r);
    r->~Region();
    bool trim = false;
    if (p.spare_count < kSpareRegions) {
        p.spares[p.spare_count++] = r;
    } else {
        unmap_region(r, kHugePage);
        --p.regions;
        trim = count_released(kHugePage);
    }
    const std::size_t live = p.regions - p.spare_count;
    if (trim) {
        p.mark = live;
        return true;
    }
    return halved_since_trim(live, p.mark);
}

void* take(Pool& p, std::size_t cls, std::size_t) {
    const std::size_t size = class_bytes(cls);
    Chunk* c = p.open[cls] ? p.open[cls] : open_chunk(p, cls);
    void* b;
    if (c->free) {
        b = c->free;
        c->free = c->free->next;
    } else {
        b = c->fresh;
        c->fresh += size;
    }
    ++c->live;
    if (c->full(size)) unlink(p.open[cls], c);
    return b;
}

bool put(Pool& p, std::size_t cls, void* block, std::size_t) {
    const std::size_t size = class_bytes(cls);
    Region* r = region_of(block);
    Chunk* c = &r->chunks[(static_cast<char*>(block) - reinterpret_cast<char*>(r)) / kChunk];
    const bool was_full = c->full(size);
    auto* b = static_cast<FreeBlock*>(block);
    b->next = c->free;
    c->free = b;
    if (--c->live) {
        if (was_full) link(p.open[cls], c);
        return false;
    }
    if (!was_full) unlink(p.open[cls], c);
    return close_chunk(p, r, c);
}

std::size_t region_count(const Pool& p) { return p.regions; }
std::size_t spare_count(const Pool& p) { return p.spare_count; }

#endif

}  // namespace

void* pool_allocate(std::size_t bytes) {
    const std::size_t cls = (bytes + kGranule - 1) / kGranule - 1;
    if (bytes == 0 || cls >= kClasses) return ::operator new(bytes);
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    void* b = take(p, cls, bytes);
    unpoison(b, bytes);  // the rounding past the request stays poisoned
    return b;
}

void pool_deallocate(void* ptr, std::size_t bytes) noexcept {
    const std::size_t cls = (bytes + kGranule - 1) / kGranule - 1;
    if (bytes == 0 || cls >= kClasses) {
        ::operator delete(ptr);
        return;
    }
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    const bool trim = put(p, cls, ptr, bytes);
    lock.unlock();
    if (trim) {
        release_kept_block();
        trim_heap();
    }
}

std::size_t pool_regions() noexcept {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return region_count(p);
}

std::size_t pool_spares() noexcept {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return spare_count(p);
}

#endif

}  // namespace vandrel::detail
