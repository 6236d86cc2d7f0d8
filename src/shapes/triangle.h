#pragma once
#include "../core/envelope.h"

namespace vandrel {

// Linear ramp from t0 to t0 + tlen: rising from 0 towards 1, or falling from
// 1 towards 0 when fall is set; 0 outside the half-open window.
class Triangle : public Envelope {
public:
    Triangle(double t0, double tlen, float amp, bool fall);
    Triangle(const Triangle&) = default;

    EnvPtr copy() const override;
    NodeRecord serialize() const override;
    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double tlen;
    const bool fall;

private:
    template <class T>
    SamplesPtr<T> samples(double x, std::int64_t count, double resolution) const;
};

}  // namespace vandrel
