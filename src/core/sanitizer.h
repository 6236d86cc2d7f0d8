#pragma once
#include <cstddef>

// AddressSanitizer builds. There the allocators below hand every request to
// the ordinary heap by default (VANDREL_PLAIN_HEAP), so a harness that
// counts what operator new hands out, as the fuzz target does, sees every
// byte. A build that defines VANDREL_POISONED_ALLOCATORS (make sanitize)
// runs them as they are instead (VANDREL_POISONED), and marks the memory
// they hold without having handed it out (free blocks, the kept block, the
// unused part of a region or of a rounded-up block) as poisoned: touching
// it is reported like a use after free on the heap.
#if defined(__SANITIZE_ADDRESS__)
#define VANDREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANDREL_ASAN 1
#endif
#endif

#if defined(VANDREL_ASAN)
#include <sanitizer/asan_interface.h>
#if defined(VANDREL_POISONED_ALLOCATORS)
#define VANDREL_POISONED 1
#else
#define VANDREL_PLAIN_HEAP 1
#endif
#endif

namespace vandrel::detail {

// Marks [p, p + bytes) as not to be touched, or as usable again. No-ops
// outside AddressSanitizer builds.
inline void poison(const void* p, std::size_t bytes) noexcept {
#if defined(VANDREL_ASAN)
    ASAN_POISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

inline void unpoison(const void* p, std::size_t bytes) noexcept {
#if defined(VANDREL_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace vandrel::detail
