/*
 * Samples a Gaussian multiplied by an integer power of the time from its centre. The constructor
 * sets the span and sigma before it folds the key, and both model methods share one template.
 */
#include "shapes/gaussian_x_power.h"

#include <cmath>

#include "shapes/shape_math.h"

namespace vandrel {

GaussianXPower::GaussianXPower(double t0, double w, float amp, std::int32_t m)
    : Shape(t0 - w * 3, w * 3 + t0, false, amp), t0(t0), w(w), sigma(fwhm_sigma(w)), m(m) {
    set_key();
}

template <class T>
SamplesPtr<T> GaussianXPower::samples(double x, std::int64_t count, double resolution) const {
    auto v = new_samples<T>(count);
    T* out = v->data();
    const double centre = w * 3 + x;
    const double denom = (sigma + sigma) * sigma;
    for (std::int64_t i = 0; i < count; ++i) {
        // Signed time from the centre: the sign must survive for odd powers.
        const double tau = static_cast<double>(i) * resolution - centre;
        const double g = std::exp(-std::pow(tau, 2.0) / denom);
        // With tau = -2 and m = 3 the factor is -8, so odd powers are negative before the centre;
        // m = 0 gives the plain Gaussian.
        out[i] = T(static_cast<float>(g * std::pow(tau, static_cast<double>(m))));
    }
    return v;
}

SamplesPtr<float> GaussianXPower::real_model(double x, std::int64_t count,
                                             double resolution) const {
    return samples<float>(x, count, resolution);
}

SamplesPtr<Complex> GaussianXPower::complex_model(double x, std::int64_t count,
                                                  double resolution) const {
    return samples<Complex>(x, count, resolution);
}

}  // namespace vandrel
