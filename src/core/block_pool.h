#pragma once
#include <cstddef>

#include "core/huge_pages.h"

namespace vandrel::detail {

// Blocks of medium size (a window of a few thousand samples, a carrier
// ramp, a cached shape of some length) in huge-page regions. Each 2 MB
// region holds blocks of one size class, a whole fraction of the region, so
// a thousand kept windows take a page fault per region instead of one per
// 4 KB, and a loop that decodes and drops them reuses warm slots. A region
// whose last block is freed goes back to the system, or is kept empty for
// the next class that needs one while fewer than kSpareRegions are. A
// class with no region takes its first few blocks from the ordinary heap,
// so a class in light use holds only what its blocks touch.
inline constexpr std::size_t kMediumBlock = 16 * 1024;  // the smallest block pooled
inline constexpr std::size_t kLargestPooled = kHugePage / 2;
inline constexpr std::size_t kSpareRegions = 2;
// Blocks of a class taken from the ordinary heap while the class has no
// region.
inline constexpr std::size_t kHeapFirstBlocks = 4;

// bytes in [kMediumBlock, kLargestPooled]; the same bytes when freed.
void* block_pool_allocate(std::size_t bytes);
void block_pool_deallocate(void* p, std::size_t bytes) noexcept;

// Regions mapped now (holding blocks or kept empty), and of those the empty
// ones kept, for tests.
std::size_t block_pool_regions() noexcept;
std::size_t block_pool_spares() noexcept;

}  // namespace vandrel::detail
