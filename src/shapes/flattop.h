#pragma once
#include "../core/envelope.h"

namespace vandrel {

// Block from t0 to t0 + tlen whose left and right edges are convolved with
// Gaussian kernels of FWHM w_left and w_right (closed form with erf).
class Flattop : public Envelope {
public:
    Flattop(double t0, double tlen, double w_left, double w_right, float amp);
    Flattop(const Flattop&) = default;

    EnvPtr copy() const override;
    NodeRecord serialize() const override;
    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double tlen;
    const double w_left;
    const double w_right;
    const double erf_scale_left;
    const double erf_scale_right;

private:
    template <class T>
    SamplesPtr<T> samples(double x, std::int64_t count, double resolution) const;
};

}  // namespace vandrel
