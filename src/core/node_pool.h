#pragma once
#include <cstddef>
#include <memory>
#include <utility>

#include "core/routed_allocator.h"

namespace vandrel {

namespace detail {
void* pool_allocate(std::size_t bytes);
void pool_deallocate(void* p, std::size_t bytes) noexcept;
// Huge-page regions the pool has mapped now (spares included), and of
// those the empty ones kept; 0 where nodes are heap blocks. For tests.
std::size_t pool_regions() noexcept;
std::size_t pool_spares() noexcept;
}  // namespace detail

// Allocator for the small objects made by the thousand per pulse train:
// envelopes and lazy arrays. Freed blocks go to free lists by size and
// are reused, which is much cheaper than the general-purpose heap when a
// train's nodes are made and freed together; the memory of a train goes
// back to the system once its nodes are freed (node_pool.cpp). Under
// AddressSanitizer freed blocks are poisoned while they wait
// (core/sanitizer.h).
template <class T>
using NodeAllocator = RoutedAllocator<T, detail::pool_allocate, detail::pool_deallocate>;

// make_shared through the node pool, for the lazy arrays of a decode.
template <class T, class... Args>
std::shared_ptr<T> make_pooled(Args&&... args) {
    return std::allocate_shared<T>(NodeAllocator<T>{}, std::forward<Args>(args)...);
}

}  // namespace vandrel
