/*
 * Samples a primitive shape through the wave cache. The start plus offset is looked up with the
 * features; on a miss the real or complex model computes the samples, and the amplitude stays a
 * pending scale on the result. Parameters that key_count could not quantise are recorded there and
 * raise their error when sampling begins.
 */
#include "core/envelope.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "core/node_pool.h"
#include "core/wave_cache.h"

namespace vandrel {

// Halves round up before the two extra samples are added: a duration of 10 at resolution 4 gives
// floor(3.0) = 3, so 5.
std::int64_t sample_count(double duration, double resolution) {
    const double steps = std::floor(duration / resolution + 0.5);
    // llround of NaN, an infinity or a value beyond int64 is unspecified;
    // such durations cannot be sampled.
    if (!(std::fabs(steps) < 9.0e18))
        throw std::length_error("Envelope sample count is out of range.");
    const std::int64_t count = std::llround(steps) + 2;
    if (count < 0) throw std::length_error("Envelope sample count is negative.");
    return count;
}

template <class T>
SamplesPtr<T> new_samples(std::int64_t count) {
    // The cast below would turn a negative count into a huge size.
    if (count < 0) throw std::length_error("Envelope sample count is negative.");
    return std::make_shared<Samples<T>>(static_cast<std::size_t>(count));
}
template SamplesPtr<float> new_samples<float>(std::int64_t);
template SamplesPtr<Complex> new_samples<Complex>(std::int64_t);

// The first uncountable value takes over features as its bit pattern, and later ones leave it, so
// check_keyable reports the first. Callers must not replace features after that; the 0 returned is
// a placeholder.
std::int64_t Envelope::key_count(double v, double quantum) {
    if (beyond_count(v, quantum)) {
        if (!unkeyable_) {
            features = std::make_shared<const FeatureVector>(
                FeatureVector{std::bit_cast<std::int64_t>(v)});
            unkeyable_ = true;
        }
        return 0;
    }
    return std::llround(v / quantum);
}

void Envelope::check_keyable() const {
    if (unkeyable_) throw_uncountable("Shape parameter", std::bit_cast<double>((*features)[0]));
}

SamplesPtr<float> Envelope::real_model(double, std::int64_t, double) const {
    throw std::runtime_error("NOT implemented.");
}

SamplesPtr<Complex> Envelope::complex_model(double, std::int64_t, double) const {
    throw std::runtime_error("NOT implemented.");
}

namespace {

// Cache walk shared by both sample kinds: look up the shifted start, compute
// the shape on a miss, and wrap the stored vector with the amplitude pending.
template <class T, class Model>
SampledWave<T> sample_through_cache(const Envelope& env, WaveCache& cache, double offset,
                                    Model model) {
    // Comes before the lookup because features may hold a raw bit pattern, which must not become a
    // cache key.
    env.check_keyable();
    const double t = env.start() + offset;
    auto [samples, t0] = cache.shape<T>(env.cache_name(), env.features, t, [&](double x) {
        const std::int64_t count = sample_count(env.duration(), cache.resolution());
        return model(x, count, cache.resolution());
    });
    T scale;
    if constexpr (std::is_same_v<T, Complex>)
        scale = Complex(env.amp, 0.0f);
    else
        scale = env.amp;
    return SampledWave<T>{make_pooled<LazyArray<T>>(scale, std::move(samples)), t0};
}

}  // namespace

SampledWave<float> Envelope::real_time_func(WaveCache& cache, double offset) const {
    return sample_through_cache<float>(
        *this, cache, offset,
        [this](double x, std::int64_t n, double r) { return real_model(x, n, r); });
}

SampledWave<Complex> Envelope::complex_time_func(WaveCache& cache, double offset) const {
    return sample_through_cache<Complex>(
        *this, cache, offset,
        [this](double x, std::int64_t n, double r) { return complex_model(x, n, r); });
}

}  // namespace vandrel
