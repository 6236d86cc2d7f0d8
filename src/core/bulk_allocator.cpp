#include "core/bulk_allocator.h"

#include <mutex>
#include <utility>

#include "core/block_pool.h"
#include "core/huge_pages.h"
#include "core/immortal.h"
#include "core/sanitizer.h"

namespace vandrel::detail {

#if defined(VANDREL_PLAIN_HEAP)

void* bulk_allocate(std::size_t bytes) { return ::operator new(bytes); }
void bulk_deallocate(void* p, std::size_t) noexcept { ::operator delete(p); }
std::size_t kept_block_bytes() noexcept { return 0; }
void release_kept_block() noexcept {}

#else

namespace {

// The one large block kept for reuse, with its usable size in bytes.
struct Spare {
    std::mutex mutex;
    void* block = nullptr;
    std::size_t bytes = 0;
};

Spare& spare() {
    return immortal<Spare>();
}

// Makes block (bytes long; nullptr for none) the kept one and gives the one
// it replaces back to the system, outside the lock.
void keep_block(void* block, std::size_t bytes) noexcept {
    void* old = nullptr;
    std::size_t old_bytes = 0;
    {
        Spare& s = spare();
        std::lock_guard<std::mutex> lock(s.mutex);
        old = std::exchange(s.block, block);
        old_bytes = std::exchange(s.bytes, bytes);
    }
    unmap_region(old, old_bytes);
}

}  // namespace

void* bulk_allocate(std::size_t bytes) {
    if (bytes < kLargeBlock)
        return bytes < kMediumBlock ? ::operator new(bytes) : block_pool_allocate(bytes);
    const std::size_t size = huge_round(bytes);
    if (size < bytes) throw std::bad_alloc();  // overflow of the rounding
    {
        // Reuse the spare block when it is large enough; its tail beyond
        // this request goes back to the system, so the block is freed later
        // by the size it is asked for.
        Spare& s = spare();
        std::unique_lock<std::mutex> lock(s.mutex);
        if (s.block && s.bytes >= size) {
            char* p = static_cast<char*>(s.block);
            const std::size_t kept = s.bytes;
            s.block = nullptr;
            s.bytes = 0;
            lock.unlock();
            trim_region(p, size, kept);
            unpoison(p, bytes);  // the rounding past the request stays poisoned
            return p;
        }
    }
    void* p = map_region(size);
    if (!p) throw std::bad_alloc();
    poison(static_cast<char*>(p) + bytes, size - bytes);
    return p;
}

void bulk_deallocate(void* p, std::size_t bytes) noexcept {
    if (bytes < kLargeBlock) {
        if (bytes < kMediumBlock)
            ::operator delete(p);
        else
            block_pool_deallocate(p, bytes);
        return;
    }
    const std::size_t size = huge_round(bytes);
    // A block beyond the cap goes straight back: keeping it would hold
    // hundreds of megabytes for a decode the caller has dropped.
    if (size > kKeptBlockCap) {
        unmap_region(p, size);
        if (count_released(size)) trim_heap();
        return;
    }
    poison(p, size);
    keep_block(p, size);  // a decode's tables churning: not a train dying
}

std::size_t kept_block_bytes() noexcept {
    Spare& s = spare();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.bytes;
}

void release_kept_block() noexcept { keep_block(nullptr, 0); }

#endif

}  // namespace vandrel::detail
