#pragma once
#include "../core/envelope.h"

namespace vandrel {

// [Gaussian + i coef dGaussian/dt] * exp(i(-2 pi df t + phase)), COMPLEX
// only. The cache holds the shape with the carrier ramp referred to the
// first sample; the carrier phase at that sample is folded into the scale.
class GaussianDRAG : public Envelope {
public:
    GaussianDRAG(double t0, double w, float amp, double coef, double df, double phase);
    GaussianDRAG(const GaussianDRAG&) = default;

    EnvPtr copy() const override;
    SampledWave<Complex> complex_time_func(WaveCache& cache, double offset) const override;
    NodeRecord serialize() const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double w;
    const double sigma;
    const double coef;
    const double df;
    const double phase;
};

}  // namespace vandrel
