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

// Advises huge pages for a fresh buffer of another allocator (the Python
// bytes object a stream is written into): filling many MB then takes a page
// fault per 2 MB instead of per 4 KB. The advice covers every 4 KB page that
// [p, p + bytes) touches. For a buffer that the C library maps on its own,
// that is the whole mapping: advice on part of it would split it in two,
// and the library could then no longer grow it in place, but would copy it.
// Only buffers of kAdviseAtLeast bytes and more, which the C library mostly
// maps on their own; where one sits in its heap instead, that part of the
// heap may take huge pages from then on.
inline constexpr std::size_t kAdviseAtLeast = std::size_t(4) << 20;
void advise_huge_pages(void* p, std::size_t bytes) noexcept;

// The ordinary heap keeps what the objects beside a train held (the
// binding's bookkeeping of each Python object, a cache's tables, a decode's
// small tables) after they are freed, when other blocks sit among them. The
// allocators count here what they give back (regions unmapped, a decode's
// small tables freed); true once every kHeapTrimEvery bytes, when the
// caller should call trim_heap() outside its locks to hand the heap's free
// pages back too. That costs about a millisecond per 10 MB the heap frees,
// and nothing while the heap has nothing to give back.
inline constexpr std::size_t kHeapTrimEvery = std::size_t(8) << 20;
// Nothing is counted on a thread while a HeapTrimPause lives there.
bool count_released(std::size_t bytes) noexcept;
// For a pool that has just given back a region: true when the regions it
// has in use (live) are at most half of mark and at least two fewer, mark
// being the most it had in use since the heap was last trimmed for it
// (mark is then reset to live). The heap's last pages of a large release
// would otherwise wait for the next 8 MB, which may never come; halving
// keeps the number of trims logarithmic in the size of what is freed.
// False while a HeapTrimPause lives on this thread.
bool halved_since_trim(std::size_t live, std::size_t& mark) noexcept;
void trim_heap() noexcept;

// Called by trim_heap() before the heap itself is trimmed, for a table
// outside these allocators whose spare room only its owner can give back
// (the binding layer's table of live Python objects). nullptr: none.
using HeapTrimHook = void (*)() noexcept;
void set_heap_trim_hook(HeapTrimHook hook) noexcept;

// Held by a decode: the regions it frees while it runs (the lazy arrays of
// its pulses, its tables) are its own passing state, not a train dying,
// and trimming then would only hand back heap pages that the decode is
// about to fault in again.
class HeapTrimPause {
public:
    HeapTrimPause() noexcept;
    ~HeapTrimPause();
    HeapTrimPause(const HeapTrimPause&) = delete;
    HeapTrimPause& operator=(const HeapTrimPause&) = delete;
};

}  // namespace vandrel::detail
