#pragma once
#include <cstddef>
#include <utility>

#include "core/walk_memo.h"

namespace vandrel {

class WaveCache;

// Settles the samples a window needs of a sum once the sum knows its first
// sample time and length (a windowed decode whose root reaches a sum: the
// sum's span is the root's).
struct WindowResolver {
    virtual std::pair<std::size_t, std::size_t> resolve(double t_first, std::size_t n) = 0;

protected:
    ~WindowResolver() = default;
};

// The samples [lo, hi) that the walk's caller needs of the next sum it
// reaches; or, instead of [lo, hi), a resolver that settles them.
struct WindowRequest {
    bool active = false;
    std::size_t lo = 0;
    std::size_t hi = 0;
    WindowResolver* resolver = nullptr;
    // Set by a decode for the first sum on the root's path: the sum whose
    // span is the root's, which may remember where its terms lie.
    bool root = false;
};

// The state of one sampling walk through a tree, handed down from node to
// node. A decode makes one; so does a sampling entry point
// (real_time_func, complex_time_func) called on its own. The cache only
// holds shapes: everything about the walk in progress is here.
class WalkContext {
public:
    explicit WalkContext(WaveCache& cache_) : cache(cache_) {}
    WalkContext(const WalkContext&) = delete;
    WalkContext& operator=(const WalkContext&) = delete;

    WaveCache& cache;
    // Nesting of composites on the path being walked (DepthGuard).
    int depth = 0;
    // The deepest `depth` that walking every path so far would have
    // reached: where the memo spares the walk of a nested sum, the depth
    // that walk reaches counts as reached (SumMeasure::below).
    int deepest = 0;
    void reached(int d) {
        if (d > deepest) deepest = d;
    }
    // True while a sum measures its children: every lookup, miss and error
    // happens as in sampling, but sums return only their span (a wave with
    // no data), so no sum buffer is made that would then be held.
    bool measuring = false;
    // True while a sum samples a child only for its span: the child's wave
    // is dropped without being evaluated, so work that only shapes sample
    // values (carrier phases, products of multipliers, a carrier ramp made
    // for one call) is skipped. Lookups, misses and errors are unchanged.
    bool spans_only = false;
    // What the caller needs of the next sum. Shifts, products and a mix's
    // child keep sample indices and pass it on; a mix's carrier and a sum's
    // children get a request of their own (WalkScope).
    WindowRequest window;
    // What this walk has measured and made so far.
    WalkMemo memo;
};

}  // namespace vandrel
