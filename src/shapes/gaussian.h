#pragma once
#include "../core/envelope.h"

namespace vandrel {

// Gaussian of centre t0 and full width at half maximum w, spanning t0 +- 3w.
class Gaussian : public Envelope {
public:
    Gaussian(double t0, double w, float amp);
    Gaussian(const Gaussian&) = default;

    EnvPtr copy() const override;
    NodeRecord serialize() const override;
    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double w;
    const double sigma;
};

}  // namespace vandrel
