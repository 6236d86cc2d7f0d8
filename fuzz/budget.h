// The budgets one decode runs under, instead of size limits. A decode is
// skipped only when the work the cost model predicts cannot be afforded at
// all; otherwise it runs, and
//   - its CPU time must stay within kTimeFixed + kTimeSlack times the
//     predicted cost of that work;
//   - its peak heap growth must stay within kMemSlack times what the
//     analysis says it holds at once, plus the shapes it adds to the cache,
//     a little per input byte and a constant. It holds a sum's buffer
//     beside what the child being sampled holds (a lone child is sampled
//     before its parent's buffer is made, so a chain of one-child sums
//     holds two buffers at a time), the ramps of that decode, the result
//     when it is a copy, the waves a sum holds with their pending factors
//     and a small record per sum it reaches. What it keeps when it returns
//     must be no more than its result (or the whole wave that a window was
//     cut from in place), the new cache entries and a constant;
//   - the heap may grow by at most kHeapCap while one input is processed:
//     beyond it allocation fails with std::bad_alloc, as on a machine that
//     has run out. The module must report that cleanly, and it may run out
//     only where the budget above would itself pass the cap.
// Exceeding a budget aborts with a message naming it (see failure.h).
#pragma once

#include <cstddef>
#include <string>

#include "core/decode.h"
#include "core/wave_cache.h"
#include "cost_model.h"

namespace vandrel::fuzz {

// skipped: not run, since the input's decodes have used up their time.
enum class Outcome { decoded, reported_error, out_of_memory, skipped };

struct Decoded {
    Outcome outcome = Outcome::reported_error;
    DecodedWave wave{};
    std::string error;
};

// Runs one decode under the budgets. window is null for the whole wave.
Decoded budgeted_decode(const EnvPtr& env, WaveCache& wc, const double* window, const Prediction& p,
                        std::size_t sample_bytes, std::size_t input_bytes, double heap_room,
                        const char* what);

}  // namespace vandrel::fuzz
