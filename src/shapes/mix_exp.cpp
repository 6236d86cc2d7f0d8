#include "shapes/mix_exp.h"

#include <cmath>

#include "core/complex_only.h"
#include "core/node_pool.h"
#include "core/walk_context.h"
#include "core/wave_cache.h"
#include "shapes/shape_math.h"

namespace vandrel {

namespace {

// Carriers are made one per pulse, and the pulses of a train mostly share
// their quantised frequency and length: the last features vector made on
// this thread is reused when its values are equal (vectors are immutable).
std::shared_ptr<const FeatureVector> carrier_features(std::int64_t df_q, std::int64_t len_q) {
    thread_local std::shared_ptr<const FeatureVector> last;
    if (!last || (*last)[0] != df_q || (*last)[1] != len_q)
        last = std::make_shared<const FeatureVector>(FeatureVector{df_q, len_q});
    return last;
}

}  // namespace

MixExp::MixExp(double start, double end, double df, double phase, bool dynamical)
    : Shape(start, end, true, 1.0f), df(df), phase(phase), dynamical(dynamical) {
    // The key is df, then the span in fine quanta. The span is counted first:
    // when both are beyond 64-bit counts, the span is the value named.
    const std::int64_t span_q = key_count(this->end() - this->start(), kFineQuantum);
    set_features(carrier_features(key_at<0>(), span_q));
}

SampledWave<float> MixExp::real_time_func(WaveCache&, double) const { throw_complex_only(*this); }

SamplesPtr<Complex> MixExp::ramp(double df, std::int64_t count, double resolution) {
    auto v = new_samples<Complex>(count);
    Complex* out = v->data();
    const double w = df * -kTwoPi;
    for (std::int64_t k = 0; k < count; ++k) {
        const double theta = (static_cast<double>(k) * resolution) * w;
        out[k] = Complex(static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)));
    }
    return v;
}

std::pair<SamplesPtr<Complex>, double> MixExp::look_up(WaveCache& cache, double offset) const {
    check_keyable();
    const double res = cache.resolution();
    // The carrier's grid start is the grid split's, without its offset.
    const GridSplit g = grid_split(start() + offset, cache.step());
    const double t0 = static_cast<double>(g.whole) * res;
    SamplesPtr<Complex> data = cache.whole_shape(
        cache_name(), features, [&] { return ramp(df, sample_count(duration(), res), res); });
    return {std::move(data), t0};
}

SampledWave<Complex> MixExp::sample_with_count(WalkContext& walk, double offset,
                                               std::optional<std::size_t> count) const {
    auto [data, t0] = look_up(walk.cache, offset);
    // Only the length of a wave sampled for its span is used.
    if (walk.spans_only)
        return SampledWave<Complex>{
            make_pooled<LazyArray<Complex>>(Complex(1.0f, 0.0f), std::move(data)), t0};
    const double res = walk.cache.resolution();
    if (count && data->size() != *count) {
        // While a sum measures its children, the ramp would only be held
        // with the child's wave until the sum adds it: no wave is given, and
        // the sum samples the child again when it adds it.
        if (walk.measuring) return SampledWave<Complex>{nullptr, t0};
        // A ramp of the child's length, from this carrier's own df (the
        // cached one may come from another df of the same quantised key).
        // Within one walk each (df, length) is made once, however many
        // times the carrier is reached.
        data = walk.memo.ramp(df, *count,
                              [&] { return ramp(df, static_cast<std::int64_t>(*count), res); });
    }

    const double phi =
        dynamical ? phase - (df * kTwoPi) * t0 : phase - (t0 - offset) * (df * kTwoPi);
    const Complex scale(static_cast<float>(std::cos(phi)), static_cast<float>(std::sin(phi)));
    return SampledWave<Complex>{make_pooled<LazyArray<Complex>>(scale, std::move(data)), t0};
}

SampledWave<Complex> MixExp::sample_complex(WalkContext& walk, double offset) const {
    return sample_with_count(walk, offset, std::nullopt);
}

SampledWave<Complex> MixExp::complex_time_func(WaveCache& cache, double offset) const {
    WalkContext walk(cache);
    return sample_complex(walk, offset);
}

}  // namespace vandrel
