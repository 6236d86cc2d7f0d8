#pragma once
#include <cstddef>
#include <new>

namespace vandrel {

// A standard allocator that hands every request, in bytes, to one pair of
// functions. The node pool, the bulk allocator and the scratch arena are
// each such a pair; containers and allocate_shared reach them through this.
template <class T, void* (*Allocate)(std::size_t), void (*Deallocate)(void*, std::size_t) noexcept>
struct RoutedAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = RoutedAllocator<U, Allocate, Deallocate>;
    };

    RoutedAllocator() = default;
    template <class U>
    RoutedAllocator(const RoutedAllocator<U, Allocate, Deallocate>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { Deallocate(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const RoutedAllocator<U, Allocate, Deallocate>&) const noexcept {
        return true;
    }
};

}  // namespace vandrel
