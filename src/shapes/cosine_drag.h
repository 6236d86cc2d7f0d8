#pragma once
#include "../core/envelope.h"

namespace vandrel {

// [raised cosine + i coef d(raised cosine)/dt] * exp(i(-2 pi df t + phase))
// over t0 - w/2 .. t0 + w/2, COMPLEX only; the carrier is handled as for
// GaussianDRAG.
class CosineDRAG : public Envelope {
public:
    CosineDRAG(double t0, double w, float amp, double coef, double df, double phase);
    CosineDRAG(const CosineDRAG&) = default;

    EnvPtr copy() const override;
    SampledWave<Complex> complex_time_func(WaveCache& cache, double offset) const override;
    NodeRecord serialize() const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double w;
    const double coef;
    const double df;
    const double phase;
};

}  // namespace vandrel
