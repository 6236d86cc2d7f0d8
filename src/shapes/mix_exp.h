#pragma once
#include <cstdint>
#include <optional>
#include <utility>

#include "shapes/shape_fields.h"

namespace vandrel {

// The carrier exp(i(-2 pi df t + phase)) over a fixed span; the second factor
// of every EnvMix. Only the phase ramp (by quantised df and duration) is
// cached; the phase at the first sample becomes the lazy scale.
class MixExp : public Shape<MixExp> {
public:
    // No Python constructor. The span, which is no field, is the key's
    // second element (see the constructor).
    static constexpr auto fields() {
        return std::tuple{field<&MixExp::start_>("start"), field<&MixExp::end_>("end"),
                          field<&MixExp::df>("df", counted(kTimeQuantum, 0)),
                          field<&MixExp::phase>("phase"), field<&MixExp::dynamical>("dynamical")};
    }

    MixExp(double start, double end, double df, double phase, bool dynamical);
    MixExp(const MixExp&) = default;

    SampledWave<float> real_time_func(WaveCache& cache, double offset) const override;
    SampledWave<Complex> complex_time_func(WaveCache& cache, double offset) const override;
    SampledWave<Complex> sample_complex(WalkContext& walk, double offset) const override;

    // Samples the carrier with exactly `count` samples. The cached ramp is
    // used when its length agrees; otherwise a ramp of that length is
    // computed (once per walk for each df and length) and the cache is left
    // as it is. While the walk is measuring, a ramp that would have to be
    // made is not, and the result has no array.
    SampledWave<Complex> sample_with_count(WalkContext& walk, double offset,
                                           std::optional<std::size_t> count) const;

    // Checks this carrier and looks up its cached ramp, with every miss and
    // error of sampling it: the cached samples and the grid time of the
    // first one. The phase is not applied.
    std::pair<SamplesPtr<Complex>, double> look_up(WaveCache& cache, double offset) const;

    // cos + i sin of k * res * (df * -2 pi), rounded to float, for k < count.
    static SamplesPtr<Complex> ramp(double df, std::int64_t count, double resolution);

    const double df;
    const double phase;
    const bool dynamical;
};

}  // namespace vandrel
