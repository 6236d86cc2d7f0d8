// Fuzz target for the stream reader. Every input is read; a stream that
// reads back is then written again, read again, copied, printed, combined
// and decoded at several resolutions and through windows, so that a stream
// which parses but leaves a tree that later crashes, leaks or misbehaves is
// caught as well.
//
// Errors that the module reports to its caller (runtime errors, invalid
// arguments, length errors for spans that cannot be sampled) are fine; any
// other exception escapes and aborts the run.
//
// Decoding runs under budgets instead of size limits (budget.h), against
// what the cost model predicts from the tree (cost_model.h); every block the
// target allocates is counted (heap_meter.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "budget.h"
#include "budget_limits.h"
#include "core/abstract_envelope.h"
#include "core/decode.h"
#include "core/wave_cache.h"
#include "cost_model.h"
#include "failure.h"
#include "heap_meter.h"
#include "serial/serial.h"
#include "wave_samples.h"

namespace vandrel::fuzz {

namespace {

void round_trip(const AbstractEnvelope& env) {
    const std::string once = serialization(env);
    EnvPtr again;
    try {
        again = deserialization(once);
    } catch (const std::exception& e) {
        fail("written stream does not read back:", e.what());
    }
    if (serialization(*again) != once) fail("write-read-write is not stable");
}

// Resolutions to decode at, coarsest first: a coarse one that brings long
// spans (and times far from zero) within reach, then three fine ones.
std::vector<double> resolutions_for(const Info& root) {
    std::vector<double> res;
    const double span = root.hi - root.lo;
    if (std::isfinite(span) && span > 1e-3 * 2e4)
        res.push_back(std::min(1e9, std::pow(10.0, std::ceil(std::log10(span / 2e4)))));
    for (const double r : {1e-3, 1e-4, 1e-5}) res.push_back(r);
    return res;
}

// Decodes one tree at several resolutions: first the whole wave at each,
// then windows of it through the same caches, as long as the input's time
// allows.
class Decoder {
public:
    Decoder(const EnvPtr& env, std::size_t input_bytes) : env_(env), input_(input_bytes) {}

    void run() {
        const Info shape = analyse(*env_, {}).root;
        // Every decode asks the root whether it is complex, a walk of the
        // whole unfolded tree, as its sampling is.
        if (!(kSecondsPerVisit * shape.unfolded <= kDecodeCost)) return;
        bool complex_root;
        try {
            complex_root = env_->is_complex();
        } catch (const std::exception& e) {
            if (!reported(e)) throw;
            return;  // decoding would ask the same
        }
        sz_ = complex_root ? sizeof(Complex) : sizeof(float);
        const std::vector<double> res = resolutions_for(shape);
        const Analysis a = analyse(*env_, res);
        root_ = a.root;
        // A cache is neither copied nor moved: each stays where it was made.
        std::deque<Level> levels;
        for (std::size_t k = 0; k < res.size(); ++k) {
            levels.emplace_back(res[k]);
            Level& l = levels.back();
            // (Sums that the memo let go of measure themselves again: about
            // one more visit of what lies below them, within the slack.)
            l.whole.visits = root_.unfolded;
            // The samples, and the final pass over them.
            l.model_seconds = a.model_seconds[k];
            l.whole.seconds = root_.at[k].seconds + l.model_seconds + a.ramp_seconds[k] +
                              kSecondsPerSample * touchable(root_.at[k].len);
            l.whole.out = root_.at[k].len;
            l.whole.cache = a.cache_samples[k];
            // A sum at the root hands over its own buffer; any other root's
            // samples are copied into the result.
            l.whole.peak = root_.at[k].peak + a.ramp_held[k];
            l.whole.copy = env_->type() == EnvelopeType::EnvSum ? 0 : root_.at[k].len;
            l.whole.book =
                root_.book + memo_held(root_);
            if (afford(l.whole)) l.result = decode(l.wc, nullptr, l.whole, "whole decode");
        }
        for (Level& l : levels) windows(l);
    }

private:
    struct Level {
        explicit Level(double resolution) : wc(resolution) {}
        WaveCache wc;
        Prediction whole;
        double model_seconds = 0;
        Decoded result{Outcome::skipped, {}, {}};
    };

    static double heap_room() {
        return static_cast<double>(heap::limit.load()) - static_cast<double>(heap::live.load());
    }

    bool afford(const Prediction& p) {
        if (!(p.cost() <= kDecodeCost) || spent_ + p.cost() > kInputCost) return false;
        spent_ += p.cost();
        return true;
    }

    Decoded decode(WaveCache& wc, const double* window, const Prediction& p, const char* what) {
        return budgeted_decode(env_, wc, window, p, sz_, input_, heap_room(), what);
    }

    void windows(Level& l) {
        const double resolution = l.wc.resolution();
        const Decoded& w = l.result;
        if (w.outcome == Outcome::reported_error) {
            // Decoding again through the same cache must fail again, and a
            // window changes nothing before the samples exist.
            const double window[2] = {root_.lo, root_.hi};
            if (windowed(l, window, "window after a failed decode").outcome == Outcome::decoded)
                fail("a window decoded what the whole decode refused:", w.error);
            return;
        }
        if (w.outcome != Outcome::decoded) return;
        const double t0 = w.wave.start_time;
        const double n = static_cast<double>(wave_size(w.wave));
        l.whole.made = n;
        const double lo = root_.lo, hi = root_.hi, span = hi - lo;
        const double nan = std::nan(""), inf = INFINITY;

        // Within this range of times a window that starts at the wave's own
        // start time keeps its first sample. Beyond it a grid step is below
        // the spacing of doubles there: the start, rounded to the time
        // quantum, may fall past the wave, and the front is settled first.
        const bool own_start_fits = n >= 1 && std::fabs(t0) / resolution < 1e12;

        // The wave's own extent must give back exactly the whole wave.
        if (own_start_fits) {
            const double own[2] = {t0, t0 + n * resolution};
            const Decoded d = windowed(l, own);
            if (d.outcome == Outcome::decoded && !same_samples(d.wave, w.wave))
                fail("the window of the wave's own extent differs from the whole wave",
                     "at resolution " + describe(resolution) + ", start " + describe(t0) + ", " +
                         describe(n) + " samples");
            if (d.outcome == Outcome::reported_error)
                fail("the window of the wave's own extent was refused:", d.error);
        }

        // Bounds that are not numbers are refused as invalid arguments;
        // infinite bounds can give no finite wave.
        const double nan_windows[][2] = {{nan, hi}, {t0, nan}, {nan, nan}};
        for (const auto& win : nan_windows) {
            const Decoded d = windowed(l, win);
            if (d.outcome == Outcome::decoded)
                fail("a window with a bound that is not a number was decoded");
            // A wave without samples refuses any start first; so may a wave
            // whose own start does not fit (above) when only the end is not
            // a number.
            const bool front_settles = std::isnan(win[0]) || own_start_fits;
            if (n >= 1 && front_settles && d.outcome == Outcome::reported_error &&
                d.error.find("is not a number") == std::string::npos)
                fail("a window bound that is not a number gave another error:", d.error);
        }
        const double inf_windows[][2] = {{-inf, hi}, {t0, inf}, {inf, hi}, {t0, -inf}};
        for (const auto& win : inf_windows)
            if (windowed(l, win).outcome == Outcome::decoded)
                fail("a window with an infinite bound was decoded");

        // Cut, padded, reversed, padded beyond any buffer at fine
        // resolutions, and bounds whose quanta do not fit 64 bits.
        const double finite[][2] = {
            {lo + span / 4, hi - span / 4},
            {lo - span, hi + span},
            {hi, lo},
            {lo - 1e13, hi},
            {-1e15, 1e15},
        };
        for (const auto& win : finite) windowed(l, win);
    }

    Decoded windowed(Level& l, const double* window, const char* what = "windowed decode") {
        Prediction p = l.whole;
        // The whole decode filled the cache.
        p.cache = 0;
        p.seconds -= l.model_seconds;
        double len = (window[1] - window[0]) / l.wc.resolution();
        if (!(len >= 0)) len = 0;
        p.out = std::max(p.out, len);
        // The window is a buffer of its own; the walk computes no more
        // than a whole decode does.
        p.copy = len;
        // Padding and cutting touch the window once.
        p.seconds += kSecondsPerSample * touchable(len);
        if (!afford(p)) return Decoded{Outcome::skipped, {}, {}};
        return decode(l.wc, window, p, what);
    }

    EnvPtr env_;
    std::size_t input_;
    std::size_t sz_ = sizeof(float);
    Info root_;
    double spent_ = 0;
};

void exercise(const EnvPtr& env, std::size_t input_bytes) {
    round_trip(*env);
    const Info info = analyse(*env, {}).root;

    // Walks that the library may refuse (a tree too deep for its recursive
    // walks, a span of an empty sum) report errors; they must not crash.
    const auto guarded = [](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            if (!reported(e)) throw;
        }
    };
    if (info.unfolded <= kMaxWalk) {
        guarded([&] { (void)env->start(), (void)env->end(), (void)env->duration(); });
        guarded([&] { (void)env->repr(); });

        // Copy: a new tree that must write and read back as well.
        if (info.copy_calls <= kMaxWalk) guarded([&] { round_trip(*env->copy()); });

        // The operators build new nodes above (or, for sums, beside) the tree.
        guarded([&] { round_trip(*env->mul(2.0f)); });
        guarded([&] { round_trip(*env->mul(Complex(0.5f, -1.0f))); });
        guarded([&] { round_trip(*env->shift(1e-4)); });
        guarded([&] { round_trip(*env->add(env)); });
        guarded([&] { round_trip(*env->add(0.0)); });
    }

    Decoder(env, input_bytes).run();
}

}  // namespace

}  // namespace vandrel::fuzz

using namespace vandrel;
using namespace vandrel::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Heap growth beyond the cap while this input is processed fails as on
    // a machine that has run out.
    heap::limit.store(heap::live.load() + static_cast<std::size_t>(kHeapCap));
    const std::string stream(reinterpret_cast<const char*>(data), size);
    EnvPtr env;
    try {
        env = deserialization(stream);
    } catch (const std::runtime_error&) {
        heap::limit.store(std::numeric_limits<std::size_t>::max());
        return 0;  // rejected: the expected outcome for most inputs
    }
    if (!env) fail("reader returned an empty handle");
    exercise(env, size);
    env.reset();
    heap::limit.store(std::numeric_limits<std::size_t>::max());
    return 0;
}
