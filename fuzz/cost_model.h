// The cost model of the fuzz target: what decoding a tree must do, predicted
// from the tree without decoding it. The analysis counts the nodes the walk
// visits (with sharing unfolded: every path is walked), the samples that the
// sampling algorithm must touch (every primitive's shape, every sum's
// buffer, one multiplication per sample for every mix on every path, the
// final pass and the window), and what it must hold at once. A carrier ramp
// is computed once per cache entry, or, where a carrier's length differs from
// its child's, once per frequency and length in one decode; each nested sum
// is measured once per decode at each time offset. The decode keeps those
// ramps and measurements within a budget of bytes each (walk_memo.h): what
// they hold at once is at most that, and where the tree asks for more, they
// may be made again once per use.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "core/abstract_envelope.h"

namespace vandrel::fuzz {

// Bookkeeping of one sampled wave held by a sum (the wave, its slot in the
// sum's tables) and of one multiplier handle in it.
inline constexpr double kWaveBytes = 256;
inline constexpr double kMultiplierBytes = 32;
// A small record a decode may keep for each sum it reaches and each of that
// sum's children (a measured span, the children's first samples and lengths).
inline constexpr double kMemPerSumVisit = 256;
inline constexpr double kMemPerSumLink = 32;

// Predicted CPU cost of the sampling algorithm on this build (sanitizers and
// coverage on): about twice what was measured. A node visit is a virtual
// call and a cache lookup; a sample is read, written, zeroed or copied; a
// model sample is one evaluation of a shape, where RippleRect's complex
// error functions cost several times the other shapes.
inline constexpr double kSecondsPerVisit = 2e-6;
inline constexpr double kSecondsPerSample = 5e-8;
inline constexpr double kSecondsPerModelSample = 2e-7;
inline constexpr double kSecondsPerRippleSample = 1.5e-6;

inline constexpr std::size_t kMaxResolutions = 4;

struct PerResolution {
    double len = 0;  // samples of the wave the node returns
    // Where that wave may lie, in grid steps from time zero: the grid start
    // of a shape lies within a step of its start.
    double first = 0, last = 0;
    double seconds = 0;  // predicted cost of its samples, sharing unfolded
    // Samples of a buffer that the wave owns (a sum's), not the cache's.
    double fresh = 0;
    // Samples of such buffers alive at once while the node is sampled, its
    // own included.
    double peak = 0;
};

struct Info {
    double lo = 0, hi = 0;  // span; NaN when not finite or undefined
    double unfolded = 1;    // nodes with sharing unfolded
    double sums = 0;        // sums with sharing unfolded
    double sum_links = 0;   // children of those sums
    double copy_calls = 1;  // calls made by copy(), which asks each
                            // EnvMix's child for its span
    double uses = 0;        // times the node is reached from the root
    double multipliers = 0;  // pending factors of its wave: one per mix
    double widest = 0;       // most children of one sum in it
    double sum_depth = 0;    // sums nested in sums on its deepest path
    double book = 0;         // bytes of waves held at once while sampling it
    // Its length follows from a shape's span alone (no sum below).
    bool exact = true;
    std::array<PerResolution, kMaxResolutions> at{};
};

// The samples of a buffer of len samples that a decode can touch: none when
// the buffer cannot be allocated under the cap, since the decode then fails
// at the allocation.
double touchable(double len);

struct Analysis {
    Info root;
    // Samples the cache may gain, per resolution: each distinct primitive
    // adds one shape per distinct sub-sample offset it is met at, and there
    // are no more offsets than quanta in a grid step.
    std::array<double, kMaxResolutions> cache_samples{};
    // The cost of computing them.
    std::array<double, kMaxResolutions> model_seconds{};
    // Carrier ramps of a child's length, made for one decode when the
    // carrier's own length differs: one per frequency and length, however
    // often the mixes are reached; and the cost of computing them.
    std::array<double, kMaxResolutions> ramp_samples{};
    std::array<double, kMaxResolutions> ramp_seconds{};
    // Of those, the samples held at once (within the memo's budget, plus the
    // ramp in use).
    std::array<double, kMaxResolutions> ramp_held{};
};

// Analyses the tree at root over its shared graph, without recursion and
// without calling the composites' own start(), end() or sampling, whose cost
// is part of what is estimated here.
Analysis analyse(const AbstractEnvelope& root, const std::vector<double>& res);

// Bytes of sum measurements the walk's memo holds at once: one record per
// sum reached and time offset, at most the memo's budget beside the
// measurements of the sums on one path.
double memo_held(const Info& root);

// What one decode is expected to cost, from the analysis.
struct Prediction {
    double visits = 0;   // nodes sampled, sharing unfolded
    double seconds = 0;  // cost of the samples touched
    double out = 0;      // samples of the result
    double cache = 0;    // samples the cache may gain
    double made = 0;     // samples of the whole wave a window is cut from
    // What the decode holds at once besides the cache: samples of sum
    // buffers and carrier ramps, the result when it is a copy, and bytes of
    // held waves and records of the sums it reaches.
    double peak = 0;
    double copy = 0;
    double book = 0;
    double cost() const { return kSecondsPerVisit * visits + seconds; }
    double held_bytes(double sample_bytes) const {
        return sample_bytes * (peak + copy) + book;
    }
};

}  // namespace vandrel::fuzz
