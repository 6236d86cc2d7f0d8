#pragma once
#include <cstdint>

#include "../core/envelope.h"

namespace vandrel {

// sin(theta)^m * cos(theta)^n with theta = k pi (t - t0) / tlen + phase,
// evaluated at every sample (no window).
class PowerSineCosine : public Envelope {
public:
    PowerSineCosine(double t0, double tlen, float amp, std::int32_t m, std::int32_t n, double k,
                    double phase);
    PowerSineCosine(const PowerSineCosine&) = default;

    EnvPtr copy() const override;
    NodeRecord serialize() const override;
    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double tlen;
    const std::int32_t m;
    const std::int32_t n;
    const double k;
    const double phase;

private:
    template <class T>
    SamplesPtr<T> samples(double x, std::int64_t count, double resolution) const;
};

}  // namespace vandrel
