#pragma once
#include <cstddef>

#include "core/routed_allocator.h"

namespace vandrel {

namespace detail {
void* scratch_allocate(std::size_t bytes);
void scratch_deallocate(void* p, std::size_t bytes) noexcept;
}  // namespace detail

// Allocator of the tables a decode keeps while it runs (each term's start,
// length and wave) and frees when it returns. Tables of a few hundred
// kilobytes are carved from one huge-page region that the process keeps:
// a fresh process then pays one page fault for them instead of one per 4 KB,
// and later decodes reuse warm memory. The region is handed out from its
// start again whenever every table in it has been freed; a table that does
// not fit takes the bulk allocator's path. Tables under 16 KB come from the
// ordinary heap, which is trimmed after a decode has freed many of them
// (huge_pages.h, trim_heap).
template <class T>
using ScratchAllocator = RoutedAllocator<T, detail::scratch_allocate, detail::scratch_deallocate>;

}  // namespace vandrel
