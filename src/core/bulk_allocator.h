#pragma once
#include <cstddef>

#include "core/routed_allocator.h"

namespace vandrel {

namespace detail {
// Blocks of kLargeBlock bytes and more get huge-page regions of their own,
// blocks from kMediumBlock on share them (block_pool.h), smaller ones come
// from the ordinary heap.
inline constexpr std::size_t kLargeBlock = std::size_t(1) << 20;
// The largest block kept for reuse once freed.
inline constexpr std::size_t kKeptBlockCap = std::size_t(32) << 20;
void* bulk_allocate(std::size_t bytes);
void bulk_deallocate(void* p, std::size_t bytes) noexcept;
// Bytes of the block kept for reuse now (0 when none), for tests.
std::size_t kept_block_bytes() noexcept;
// Gives the kept block back to the system. The node pool calls it when a
// train's nodes go back in bulk: the program has then let go of what it
// decoded, and the block would otherwise stay resident for a decode that
// may never come.
void release_kept_block() noexcept;
}  // namespace detail

// Allocator of vectors that may reach megabytes: sample vectors, a sum's
// terms, a decode's per-term tables. A block of several megabytes (a decoded
// wave, a sum's buffer) gets memory aligned to 2 MB and advised for huge
// pages, so filling it costs a few page faults instead of one per 4 KB. The
// last such block freed, when it is at most kKeptBlockCap, is kept and
// handed to the next large request that it fits, so a loop that decodes and
// drops its results reuses warm memory; a larger block goes back to the
// system when freed, so a large decode that the caller drops leaves nothing
// resident behind. Vectors from 16 KB to 1 MB (windows, carrier ramps,
// longer shapes) share huge-page regions by size class, each region going
// back to the system when its last block is freed: a sweep that keeps
// thousands of windows pays a page fault per 2 MB, and they leave nothing
// behind once dropped. Smaller vectors (cached shapes, short sums) use the
// ordinary heap.
template <class T>
using BulkAllocator = RoutedAllocator<T, detail::bulk_allocate, detail::bulk_deallocate>;

}  // namespace vandrel
