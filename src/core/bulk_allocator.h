#pragma once
#include <cstddef>

#include "core/routed_allocator.h"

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
using BulkAllocator = RoutedAllocator<T, detail::bulk_allocate, detail::bulk_deallocate>;

}  // namespace vandrel
