#pragma once
#include <cstddef>
#include <new>

namespace vandrel {

namespace detail {
// Blocks of kLargeBlock bytes and more come from huge-page regions, smaller
// ones from the ordinary heap.
inline constexpr std::size_t kLargeBlock = std::size_t(1) << 20;
void* bulk_allocate(std::size_t bytes);
void bulk_deallocate(void* p, std::size_t bytes) noexcept;
}  // namespace detail

// Allocator of vectors that may reach megabytes: sample vectors, a sum's
// terms, a decode's per-term tables. A block of several megabytes (a decoded
// wave, a sum's buffer) gets memory aligned to 2 MB and advised for huge
// pages, so filling it costs a few page faults instead of one per 4 KB; the
// last such block freed is kept and handed to the next large request that
// it fits, so a loop that decodes and drops its results reuses warm memory.
// Small vectors (cached shapes, short sums) use the ordinary heap.
template <class T>
struct BulkAllocator {
    using value_type = T;
    BulkAllocator() = default;
    template <class U>
    BulkAllocator(const BulkAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(detail::bulk_allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { detail::bulk_deallocate(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const BulkAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace vandrel
