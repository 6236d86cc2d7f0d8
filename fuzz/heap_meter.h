// Heap accounting for the fuzz target. Every allocation made through operator
// new is counted, so the peak heap growth of one decode is known exactly; the
// sanitizers still see every block, since the replaced operators (in
// heap_meter.cpp, the one unit that may define them) forward to malloc and
// free. An allocation that would take the count past the current limit fails
// with bad_alloc.
#pragma once

#include <atomic>
#include <cstddef>

namespace heap {

// Bytes allocated through operator new and not yet freed.
extern std::atomic<std::size_t> live;
// The highest value of live since a caller last set it.
extern std::atomic<std::size_t> peak;
// An allocation that would take live past this fails.
extern std::atomic<std::size_t> limit;

}  // namespace heap
