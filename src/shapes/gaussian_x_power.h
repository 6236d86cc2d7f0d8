#pragma once
#include <cstdint>

#include "../core/envelope.h"

namespace vandrel {

// Gaussian of centre t0 and FWHM w times (t - t0)^m, spanning t0 +- 3w.
class GaussianXPower : public Envelope {
public:
    GaussianXPower(double t0, double w, float amp, std::int32_t m);
    GaussianXPower(const GaussianXPower&) = default;

    EnvPtr copy() const override;
    NodeRecord serialize() const override;
    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double w;
    const double sigma;
    const std::int32_t m;

private:
    template <class T>
    SamplesPtr<T> samples(double x, std::int64_t count, double resolution) const;
};

}  // namespace vandrel
