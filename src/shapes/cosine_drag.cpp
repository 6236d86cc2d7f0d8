/*
 * Samples a raised cosine and its scaled derivative as the real and imaginary parts of one complex
 * wave, turned by the carrier. The carrier angle counts from the first sample, so it is 0 there,
 * and neither amp nor phase enters these samples.
 */
#include "shapes/cosine_drag.h"

#include <cmath>

#include "shapes/shape_math.h"

namespace vandrel {

CosineDRAG::CosineDRAG(double t0, double w, float amp, double coef, double df, double phase)
    : DragShape(t0 - w * 0.5, w * 0.5 + t0, t0, w, amp, coef, df, phase) {
    set_key();
}

SamplesPtr<Complex> CosineDRAG::complex_model(double x, std::int64_t count,
                                              double resolution) const {
    auto v = new_samples<Complex>(count);
    Complex* out = v->data();
    const double centre = w * 0.5 + x;
    const double omega = df * -kTwoPi;
    for (std::int64_t i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) * resolution;
        const double theta = omega * s;
        const double tau = s - centre;
        // Both comparisons are strict, so a sample exactly on either edge is outside.
        const float inside = tau > (-w) * 0.5 && w * 0.5 > tau ? 1.0f : 0.0f;
        // phi runs from -pi to pi across the window: the real part is 1 at tau = 0 and falls to 0
        // at both edges.
        const double phi = tau * kTwoPi / w;
        const double sn = std::sin(phi);
        const double cs = std::cos(phi);
        const float a = static_cast<float>((cs + 1) * 0.5 - coef * 0.0 * kPi / w * sn);
        const float b = static_cast<float>(0 - coef * kPi / w * sn);
        const Complex carrier(static_cast<float>(std::cos(theta)),
                              static_cast<float>(std::sin(theta)));
        // The window multiplies as the complex number M + 0i, so samples
        // outside it are signed zeros.
        out[i] = cmul(Complex(inside, 0.0f), cmul(carrier, Complex(a, b)));
    }
    return v;
}

}  // namespace vandrel
