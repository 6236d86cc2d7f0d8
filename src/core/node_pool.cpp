#include "core/node_pool.h"

#include <cstring>
#include <mutex>
#include <new>

#include "core/huge_pages.h"
#include "core/sanitizer.h"

namespace vandrel::detail {

#if defined(VANDREL_PLAIN_HEAP)

void* pool_allocate(std::size_t bytes) { return ::operator new(bytes); }
void pool_deallocate(void* p, std::size_t) noexcept { ::operator delete(p); }

#else

namespace {

constexpr std::size_t kGranule = 8;   // block sizes are multiples of this
constexpr std::size_t kClasses = 32;  // so blocks up to 256 bytes are pooled
constexpr std::size_t kChunk = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// One set of free lists for the whole process: a block freed on another
// thread than the one that made it, or after that thread ended, is reused
// like any other, so the pool never grows beyond the peak number of live
// blocks. Chunks are carved from 2 MB huge-page regions, so building a long
// train takes a page fault per 2 MB rather than per 4 KB; regions are never
// returned.
struct Pool {
    std::mutex mutex;
    FreeBlock* head[kClasses] = {};
    char* region = nullptr;
    std::size_t region_left = 0;
};

Pool& pool() {
    static Pool* p = new Pool;  // never destroyed: blocks may be freed during exit
    return *p;
}

constexpr std::size_t class_bytes(std::size_t cls) { return (cls + 1) * kGranule; }

// Puts a block of which bytes were in use on the free list of its class.
// Under AddressSanitizer the block is cleared (so the leak check finds no
// stale pointers in it) and poisoned while it waits.
void push_free(Pool& p, std::size_t cls, void* block, std::size_t bytes) {
    auto* b = static_cast<FreeBlock*>(block);
#if defined(VANDREL_POISONED)
    std::memset(block, 0, bytes);  // reported when the block was freed already
#else
    (void)bytes;
#endif
    b->next = p.head[cls];
    p.head[cls] = b;
    poison(block, class_bytes(cls));
}

FreeBlock* pop_free(Pool& p, std::size_t cls) {
    FreeBlock* b = p.head[cls];
    unpoison(b, sizeof(FreeBlock));
    p.head[cls] = b->next;
    poison(b, class_bytes(cls));
    return b;
}

#if defined(VANDREL_POISONED)

// Under AddressSanitizer each block is a heap block of its own, taken once
// and then recycled through the free lists like any other: the sanitizer's
// redzones then catch a write past a block, and its leak check reports a
// node that is never freed, which a block carved from a shared region would
// hide.
void refill(Pool& p, std::size_t cls) {
    push_free(p, cls, ::operator new(class_bytes(cls)), class_bytes(cls));
}

#else

char* new_chunk(Pool& p) {
    if (p.region_left < kChunk) {
        void* r = map_region(kHugePage);
        if (!r) throw std::bad_alloc();
        p.region = static_cast<char*>(r);
        p.region_left = kHugePage;
    }
    char* chunk = p.region;
    p.region += kChunk;
    p.region_left -= kChunk;
    return chunk;
}

void refill(Pool& p, std::size_t cls) {
    const std::size_t size = class_bytes(cls);
    char* chunk = new_chunk(p);
    FreeBlock* head = p.head[cls];
    for (std::size_t off = 0; off + size <= kChunk; off += size) {
        auto* b = reinterpret_cast<FreeBlock*>(chunk + off);
        b->next = head;
        head = b;
    }
    p.head[cls] = head;
}

#endif

}  // namespace

void* pool_allocate(std::size_t bytes) {
    const std::size_t cls = (bytes + kGranule - 1) / kGranule - 1;
    if (bytes == 0 || cls >= kClasses) return ::operator new(bytes);
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.head[cls]) refill(p, cls);
    FreeBlock* b = pop_free(p, cls);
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
    std::lock_guard<std::mutex> lock(p.mutex);
    push_free(p, cls, ptr, bytes);
}

#endif

}  // namespace vandrel::detail
