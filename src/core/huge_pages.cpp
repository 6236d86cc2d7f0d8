#include "core/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace vandrel::detail {

void* map_region(std::size_t bytes, bool advise) noexcept {
    const std::size_t size = huge_round(bytes);
    if (size < bytes) return nullptr;  // overflow of the rounding
    // Map one huge page more than needed and trim both ends, so the region
    // starts on a 2 MB boundary.
    const std::size_t span = size + kHugePage;
    if (span < size) return nullptr;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (base + kHugePage - 1) / kHugePage * kHugePage;
    const std::size_t head = aligned - base;
    const std::size_t tail = span - head - size;
    if (head) munmap(raw, head);
    if (tail) munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    if (advise) madvise(p, size, MADV_HUGEPAGE);  // refused advice leaves small pages
#else
    (void)advise;
#endif
    return p;
}

void unmap_region(void* p, std::size_t bytes) noexcept {
    if (p) munmap(p, huge_round(bytes));
}

}  // namespace vandrel::detail
