#pragma once
#include <cstddef>
#include <cstdint>

#include "composite/term_index.h"
#include "core/cache_records.h"

namespace vandrel {

// What a sum remembers after a decode through it completed in one cache:
// where its terms lie, so that a later window of it in that cache samples
// only the terms that reach the window.
//
// Decoding is meant to keep nothing between calls; this is the one thing
// it keeps, and nothing observable depends on it. A completed decode looked
// up every key of the sum's subtree at this time offset and sample kind in
// this cache, and a cache only ever adds entries, so repeating those lookups
// would hit and change nothing: leaving out the terms outside a window
// leaves the samples, the start time, the cache's entries and the errors as
// they were. The record is tied to the cache object (its serial, never its
// address, which a later cache may reuse), the time offset and kind it was
// sampled at, and the in-place extension count: any `+=` on any sum retires
// every record, since the extended sum may sit anywhere inside this one.
//
// A record that can never match again lets go of its index at once: when
// its cache goes (the cache tells it, CacheRecords) and when an extension
// retires it (EnvSum keeps a list of the records alive). Only its few
// fields stay with the sum until the sum's next record replaces it.
struct WarmTerms final : CacheRecord {
    std::uint64_t cache_serial = 0;
    std::uint64_t extensions = 0;
    std::uint64_t offset_bits = 0;
    bool complex = false;
    // The sum's first sample time and length, from all of its terms.
    double t_min = 0.0;
    std::size_t total = 0;
    // Levels below the sum that its deepest path reaches: a walk that meets
    // the sum deeper than the record allows for takes the cold path.
    int below = 0;
    TermIndex index;

    bool matches(std::uint64_t serial, std::uint64_t extension_count, std::uint64_t offset,
                 bool is_complex) const {
        return live && cache_serial == serial && extensions == extension_count &&
               offset_bits == offset && complex == is_complex;
    }

    // Never matches again; the index's memory goes back now.
    void retire() noexcept {
        live = false;
        index.release();
    }
    void cache_gone() noexcept override { retire(); }

    bool live = true;
};

}  // namespace vandrel
