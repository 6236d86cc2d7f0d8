#pragma once
#include <cstddef>

namespace vandrel::detail {

// Large regions of memory, aligned to 2 MB and advised for transparent huge
// pages where the kernel supports it: one page fault then maps 2 MB instead
// of 4 KB, which dominates the cost of filling a fresh buffer of many
// megabytes. Where huge pages are unavailable the advice fails silently and
// the region is ordinary anonymous memory.
inline constexpr std::size_t kHugePage = std::size_t(2) << 20;

// bytes rounded up to a whole number of huge pages.
inline std::size_t huge_round(std::size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// A fresh, zero-filled region of huge_round(bytes) bytes; nullptr when the
// system has no memory for it. advise = false skips the huge-page advice
// (the fallback path, also taken when the kernel refuses it).
void* map_region(std::size_t bytes, bool advise = true) noexcept;
// Gives back a whole region, p being what map_region returned.
void unmap_region(void* p, std::size_t bytes) noexcept;
// Gives back the part of the region at p past its first keep bytes (both
// whole huge pages); the region is then keep bytes long.
void trim_region(void* p, std::size_t keep, std::size_t bytes) noexcept;

}  // namespace vandrel::detail
