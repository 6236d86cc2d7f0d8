// The global operator new and delete, replaced to count every block (see
// heap_meter.h). No other unit of the target may define them.
#include "heap_meter.h"

#include <sanitizer/allocator_interface.h>

#include <cstdlib>
#include <limits>
#include <new>

namespace heap {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> limit{std::numeric_limits<std::size_t>::max()};

// Reserves the bytes in live before calling malloc, so concurrent requests count against one
// another; a refused or failed request gives its bytes back and never reaches peak.
void* allocate(std::size_t n) {
    // A zero-size request takes one byte, because malloc(0) may return null, which would look like
    // a failure below.
    const std::size_t bytes = n ? n : 1;
    const std::size_t now = live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    // Reaching the limit exactly is allowed: with live at 90 and limit at 100, a request for 10
    // passes and one for 11 throws.
    if (now > limit.load(std::memory_order_relaxed)) {
        live.fetch_sub(bytes, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    void* p = std::malloc(bytes);
    if (!p) {
        live.fetch_sub(bytes, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    std::size_t high = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads high, so the loop ends once this thread stores now or another has
    // stored at least as much.
    while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
    return p;
}

void release(void* p) noexcept {
    if (!p) return;
    // The size must be read while the block is still allocated, so this comes before free.
    live.fetch_sub(__sanitizer_get_allocated_size(p), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace heap

void* operator new(std::size_t n) { return heap::allocate(n); }
void* operator new[](std::size_t n) { return heap::allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return heap::allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { heap::release(p); }
void operator delete[](void* p) noexcept { heap::release(p); }
void operator delete(void* p, std::size_t) noexcept { heap::release(p); }
void operator delete[](void* p, std::size_t) noexcept { heap::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap::release(p); }
