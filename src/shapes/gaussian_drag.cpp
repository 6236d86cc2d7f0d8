#include "shapes/gaussian_drag.h"

#include <cmath>

#include "shapes/shape_math.h"

namespace vandrel {

GaussianDRAG::GaussianDRAG(double t0, double w, float amp, double coef, double df, double phase)
    : DragShape(t0 - w * 3, w * 3 + t0, t0, w, amp, coef, df, phase), sigma(fwhm_sigma(w)) {
    set_key();
}

SamplesPtr<Complex> GaussianDRAG::complex_model(double x, std::int64_t count,
                                                double resolution) const {
    auto v = new_samples<Complex>(count);
    Complex* out = v->data();
    const double centre = w * 3 + x;
    const double sigma2 = std::pow(sigma, 2.0);
    const double omega = df * -kTwoPi;
    for (std::int64_t i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) * resolution;
        const double theta = omega * s;
        const double tau = s - centre;
        const double g = std::exp(-std::pow(tau, 2.0) * 0.5 / sigma2);
        // g * (1 - i coef tau / sigma^2) as complex arithmetic: the real part
        // carries a zero term that turns NaN when coef tau / sigma^2 is not
        // finite.
        const float a = static_cast<float>((1 - (coef * 0.0 * tau) / sigma2) * g);
        const float b = static_cast<float>((0 - (coef * tau) / sigma2) * g);
        const Complex carrier(static_cast<float>(std::cos(theta)),
                              static_cast<float>(std::sin(theta)));
        out[i] = cmul(carrier, Complex(a, b));
    }
    return v;
}

}  // namespace vandrel
