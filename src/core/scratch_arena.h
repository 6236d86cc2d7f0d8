#pragma once
#include <cstddef>
#include <new>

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
// not fit takes the bulk allocator's path.
template <class T>
struct ScratchAllocator {
    using value_type = T;
    ScratchAllocator() = default;
    template <class U>
    ScratchAllocator(const ScratchAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(detail::scratch_allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { detail::scratch_deallocate(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const ScratchAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace vandrel
