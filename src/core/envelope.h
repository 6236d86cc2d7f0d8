#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/abstract_envelope.h"
#include "core/env_feature.h"
#include "core/quanta.h"

namespace vandrel {

// Base of the primitive shapes: a named, parametric shape whose normalised
// samples are computed by real_model / complex_model on a cache miss and
// shared through the WaveCache; the amplitude is applied lazily.
class Envelope : public AbstractEnvelope {
public:
    Envelope(EnvelopeType type, double start, double end, bool is_complex, float amp)
        : AbstractEnvelope(type), is_complex_(is_complex), amp(amp), start_(start), end_(end) {}

    double start() const override { return start_; }
    double end() const override { return end_; }
    bool is_complex() const override { return is_complex_; }
    std::string repr() const override { return type_name(type()); }
    // The first level of this shape's cache key, which is its repr. Shapes
    // whose repr is not their class name override both.
    virtual std::string_view cache_name() const { return type_name(type()); }

    SampledWave<float> real_time_func(WaveCache& cache, double offset) const override;
    SampledWave<Complex> complex_time_func(WaveCache& cache, double offset) const override;

    // Exactly count normalised samples; sample i stands for the time
    // i * resolution - x after the envelope's shifted start.
    virtual SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const;
    virtual SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                              double resolution) const;

    // Throws std::invalid_argument naming a finite parameter whose count of
    // quanta does not fit 64 bits: such a shape is built and serialized as
    // given, but it has no cache key, so sampling it is refused.
    void check_keyable() const;

    // The first members fill the tail padding of the base class, which keeps
    // the many small shapes of a pulse train compact.
    const bool is_complex_;

private:
    // Set when a parameter had no 64-bit count; features then holds that
    // parameter's bits instead of a key.
    bool unkeyable_ = false;

public:
    const float amp;
    const double start_;
    const double end_;
    // Quantised shape parameters; shared with the cache keys, never changed.
    std::shared_ptr<const FeatureVector> features;

protected:
    void set_features(FeatureVector v) {
        if (!unkeyable_) features = std::make_shared<const FeatureVector>(std::move(v));
    }
    void set_features(std::shared_ptr<const FeatureVector> v) {
        if (!unkeyable_) features = std::move(v);
    }
    // llround(v / quantum) as a cache-key element; remembers the first finite
    // v whose count does not fit 64 bits (and gives 0 for it).
    std::int64_t key_count(double v, double quantum);
};

// Number of samples of a primitive of the given duration: the duration in
// grid steps rounded half up, plus two. Throws std::length_error when it
// comes out negative (a span that ends before it starts).
std::int64_t sample_count(double duration, double resolution);

// A new sample vector of count elements; refuses negative counts.
template <class T>
SamplesPtr<T> new_samples(std::int64_t count);

}  // namespace vandrel
