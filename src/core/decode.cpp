#include "decode.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "wave_cache.h"

namespace vandrel {

namespace {

template <class T>
SamplesPtr<T> root_samples(const AbstractEnvelope& root, const SampledWave<T>& w) {
    // A sum hands back a fresh buffer with unit scale: it already is the result.
    if (root.type() == EnvelopeType::EnvSum) return w.array->data;
    return w.array->materialize();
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

template <class T>
void fit_window(Samples<T>& v, double t_first, double res, double s, double e) {
    const std::size_t n = v.size();
    const double t_last = t_first + (static_cast<double>(n) - 1.0) * res;
    std::size_t front_pad = 0, front_cut = 0, back_pad = 0, back_cut = 0;
    if (t_first > s)
        front_pad = steps(t_first - s, res, "start");
    else if (s > t_last)
        throw std::runtime_error("Input start > env.end()!");
    else
        front_cut = steps(s - t_first, res, "start");
    if (e > t_last)
        back_pad = steps(e - t_last, res, "end");
    else if (t_first > e)
        throw std::runtime_error("Input end < env.start()!");
    else
        back_cut = steps(t_last - e, res, "end");

    // Cuts never take more samples than there are; a window whose end lies
    // before its start simply yields an empty wave.
    front_cut = std::min(front_cut, n);
    back_cut = std::min(back_cut, n - front_cut);
    const std::size_t kept = n - front_cut - back_cut;
    const T zero{};
    if (front_cut || back_cut) {
        std::move(v.begin() + front_cut, v.begin() + front_cut + kept, v.begin());
        v.resize(kept);
    }
    if (front_pad) v.insert(v.begin(), front_pad, zero);
    if (back_pad) v.insert(v.end(), back_pad, zero);
}

template <class T, class Sample>
DecodedWave decode_kind(const EnvPtr& env, WaveCache& wc, bool k, Sample sample,
                        const double* window) {
    SampledWave<T> w = sample(*env, wc);
    SamplesPtr<T> samples = root_samples(*env, w);
    if (!window) return DecodedWave{k, samples, w.t0};
    const double res = wc.resolution();
    const double q = static_cast<double>(wc.resolution_quanta());
    const double s = std::round(window[0] / kTimeQuantum) / q * res;
    const double e = res * (std::round(window[1] / kTimeQuantum) / q - 1.0);
    fit_window(*samples, w.t0, res, s, e);
    return DecodedWave{k, samples, s};
}

DecodedWave decode_impl(const EnvPtr& env, WaveCache& wc, const double* window) {
    const bool k = env->is_complex();
    if (k)
        return decode_kind<Complex>(env, wc, k, [](const AbstractEnvelope& e, WaveCache& c) {
            return e.complex_time_func(c, 0.0);
        }, window);
    return decode_kind<float>(env, wc, k, [](const AbstractEnvelope& e, WaveCache& c) {
        return e.real_time_func(c, 0.0);
    }, window);
}

}  // namespace

DecodedWave decode_envelope(const EnvPtr& env, WaveCache& wc) { return decode_impl(env, wc, nullptr); }

DecodedWave decode_envelope(const EnvPtr& env, WaveCache& wc, double start, double end) {
    const double window[2] = {start, end};
    return decode_impl(env, wc, window);
}

}  // namespace vandrel
