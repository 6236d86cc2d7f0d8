#include "core/decode.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "core/huge_pages.h"
#include "core/lazy_eval.h"
#include "core/walk_scope.h"
#include "core/wave_cache.h"

namespace vandrel {

namespace {

// The root's wave, and whether its buffer already holds the result as it
// stands: a sum hands back a fresh buffer of its own with unit scale. Any
// other wave is evaluated, scale and multipliers applied (even a unit scale:
// a complex product by 1 turns an infinite part into NaN).
template <class T>
struct RootWave {
    SampledWave<T> wave;
    bool as_is;
};

template <class T, class Sample>
RootWave<T> sample_root(const AbstractEnvelope& root, WalkContext& walk, Sample sample) {
    SampledWave<T> w = sample(root, walk);
    return {std::move(w), root.type() == EnvelopeType::EnvSum};
}

template <class T>
DecodedWave decoded(SamplesPtr<T> samples, double start_time) {
    return DecodedWave{std::is_same_v<T, Complex>, std::move(samples), start_time};
}

// Number of whole samples in a time span, for padding and cutting counts.
// A span that is not a number (a NaN window bound) has no count, and spans
// that no buffer could hold are refused before any allocation.
std::size_t steps(double span, double res, const char* bound) {
    const double n = std::round(span / res);
    if (std::isnan(n))
        throw std::invalid_argument(std::string("Decode window ") + bound + " is not a number.");
    if (!(n >= 0)) return 0;
    if (n > 4.0e18) throw std::length_error("Decode window is out of range.");
    return static_cast<std::size_t>(std::llround(span / res));
}

// How a window fits a wave of n samples from t_first: zeros to insert
// before and after, samples to cut from the front and the back. The front is
// settled before the back, each from the whole wave's first and last sample
// times. A window whose end lies before its start, so that the back would
// cut samples the front already cut, is refused after both: clamping it to
// an empty wave would answer a reversed request as if it were valid.
struct WindowFit {
    std::size_t front_pad = 0, front_cut = 0, back_pad = 0, back_cut = 0, kept = 0;
};

WindowFit fit_window(std::size_t n, double t_first, double res, double s, double e) {
    const double t_last = t_first + (static_cast<double>(n) - 1.0) * res;
    WindowFit f;
    if (t_first > s)
        f.front_pad = steps(t_first - s, res, "start");
    else if (s > t_last)
        throw std::runtime_error("Input start > env.end()!");
    else
        f.front_cut = steps(s - t_first, res, "start");
    if (e > t_last)
        f.back_pad = steps(e - t_last, res, "end");
    else if (t_first > e)
        throw std::runtime_error("Input end < env.start()!");
    else
        f.back_cut = steps(t_last - e, res, "end");
    f.front_cut = std::min(f.front_cut, n);
    if (f.back_cut > n - f.front_cut)
        throw std::invalid_argument("Decode window end lies before its start.");
    f.kept = n - f.front_cut - f.back_cut;
    return f;
}

template <class T, class Sample>
DecodedWave decode_whole(const EnvPtr& env, WaveCache& wc, Sample sample) {
    WalkContext walk(wc);
    walk.window.root = true;
    const RootWave<T> root = sample_root<T>(*env, walk, sample);
    const LazyArray<T>& a = *root.wave.array;
    DecodedWave out = decoded<T>(root.as_is ? a.data : a.materialize(), root.wave.t0);
    walk.memo.succeeded();
    return out;
}

// Settles the window of a decode from the whole wave's first sample time
// and length, for the first sum that the root reaches. A window error is
// kept for later, so that it is reported after every lookup of the tree, as
// a decode of the whole wave would report it.
struct RootWindow final : WindowResolver {
    RootWindow(double res, double s, double e) : res(res), s(s), e(e) {}
    std::pair<std::size_t, std::size_t> resolve(double t_first, std::size_t n) override {
        used = true;
        try {
            fit = fit_window(n, t_first, res, s, e);
            return {fit.front_cut, fit.front_cut + fit.kept};
        } catch (...) {
            error = std::current_exception();
            return {0, 0};
        }
    }
    double res, s, e;
    bool used = false;
    std::exception_ptr error;
    WindowFit fit;
};

// A window of the wave. The tree is sampled once, with every lookup, miss
// and error of a whole decode, but the first sum on the root's path (whose
// span is the root's) settles the window as soon as it knows its span and
// then evaluates only the samples in it; so do the sums nested in it. A
// tree without sums is a lazy wave, evaluated only in the window.
template <class T, class Sample>
DecodedWave decode_window(const EnvPtr& env, WaveCache& wc, Sample sample, double start,
                          double end) {
    const double res = wc.resolution();
    double s, e;
    if (wc.step().whole) {
        const double q = static_cast<double>(wc.resolution_quanta());
        s = std::round(start / kTimeQuantum) / q * res;
        e = res * (std::round(end / kTimeQuantum) / q - 1.0);
    } else {
        // Dividing by the rounded step would scale the bounds by the
        // rounding (at 1/2400 of a unit, 1,904 samples at 100 units), so the
        // bounds are the times rounded to the quantum, and the last wanted
        // sample one exact step before the end.
        s = std::round(start / kTimeQuantum) * kTimeQuantum;
        e = std::round(end / kTimeQuantum) * kTimeQuantum - res;
    }
    RootWindow window(res, s, e);
    WalkContext walk(wc);
    std::optional<RootWave<T>> root;
    {
        WalkScope scope(walk, false, {true, 0, 0, &window, true});
        root = sample_root<T>(*env, walk, sample);
    }
    if (window.error) std::rethrow_exception(window.error);
    const LazyArray<T>& a = *root->wave.array;
    const WindowFit f = window.used ? window.fit : fit_window(a.size(), root->wave.t0, res, s, e);

    if (root->as_is && f.front_pad == 0 && f.back_pad == 0 && a.data && a.first == f.front_cut &&
        a.data->size() == f.kept) {
        // The root computed exactly the window: its buffer is the result.
        SamplesPtr<T> samples = a.data;
        walk.memo.succeeded();
        return decoded<T>(std::move(samples), s);
    }
    auto samples = std::make_shared<Samples<T>>(f.front_pad + f.kept + f.back_pad, T{});
    if (f.kept) {
        const std::size_t lo = f.front_cut, hi = f.front_cut + f.kept;
        T* out = samples->data() + f.front_pad;
        if (root->as_is)
            std::copy(a.data->begin() + (lo - a.first), a.data->begin() + (hi - a.first), out);
        else
            lazy_write(a, lo, hi, out);
    }
    walk.memo.succeeded();
    return decoded<T>(std::move(samples), s);
}

DecodedWave decode_impl(const EnvPtr& env, WaveCache& wc, const double* window) {
    const detail::HeapTrimPause pause;
    const bool is_complex = env->is_complex();
    const auto complex_sample = [](const AbstractEnvelope& e, WalkContext& walk) {
        return e.sample_complex(walk, 0.0);
    };
    const auto real_sample = [](const AbstractEnvelope& e, WalkContext& walk) {
        return e.sample_real(walk, 0.0);
    };
    if (!window)
        return is_complex ? decode_whole<Complex>(env, wc, complex_sample)
                          : decode_whole<float>(env, wc, real_sample);
    return is_complex ? decode_window<Complex>(env, wc, complex_sample, window[0], window[1])
                      : decode_window<float>(env, wc, real_sample, window[0], window[1]);
}

}  // namespace

DecodedWave decode_envelope(const EnvPtr& env, WaveCache& wc) {
    return decode_impl(env, wc, nullptr);
}

DecodedWave decode_envelope(const EnvPtr& env, WaveCache& wc, double start, double end) {
    const double window[2] = {start, end};
    return decode_impl(env, wc, window);
}

}  // namespace vandrel
