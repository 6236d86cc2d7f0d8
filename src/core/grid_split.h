#pragma once
#include <cstdint>

namespace vandrel {

// A cache's grid step counted in time quanta (1e-5). The step is "whole"
// when it is a whole number of quanta to within 1e-12 of itself: 5e-4, 1.0
// and 1e-5 are, 1/2400 and 1.5e-5 are not, nor is a float32-rounded 5e-4.
struct GridStep {
    explicit GridStep(double resolution);
    double resolution;         // the grid step in time units
    double quanta;             // resolution / 1e-5, in double
    std::int64_t whole_quanta; // llround(quanta)
    bool whole;                // whether quanta is whole_quanta
};

// A time split into a number of whole grid steps and a sub-sample offset
// counted in quanta. The grid time is whole * resolution and the offset
// rem * 1e-5; the offset lies below one grid step and has the sign of the
// time: for negative times the grid time lies at or after the time.
//
// For a whole step this is integer division of the time's count of quanta
// by the step's. For any other step, counting whole steps in the rounded
// step but placing them with the exact resolution would drift by the
// rounding once per step (at 1/2400 of a unit, 1,904 samples at a time of
// 100 units), so whole steps are counted in the exact step instead: the
// grid time plus the offset lies within half a quantum of the time's count
// of quanta, for counts up to about 1e13 quanta; beyond that double
// arithmetic lets the error grow. Such a cache's resolution_quanta is the
// rounded step and no longer the divisor of the split: a Rect at 3e-5 under
// a 1.5e-5 grid starts at step 2, not at step 1 with a one-quantum offset.
struct GridSplit {
    std::int64_t whole;
    std::int64_t rem;
};

// Throws std::invalid_argument ("Time ... does not fit a 64-bit count of
// quanta.") for a time that is not a number, infinite, or beyond a 64-bit
// count of quanta.
GridSplit grid_split(double t, const GridStep& step);

}  // namespace vandrel
