/*
 * Samples a smoothed block with four ripples added to its top. The constructor widens the span by
 * 3w on each side and folds the key. The shared template then adds a plain part and the ripple
 * terms at each sample, for either sample type.
 */
#include "shapes/ripple_rect.h"

#include <cerf.h>

#include <array>
#include <cmath>
#include <complex>

#include "shapes/shape_math.h"

namespace vandrel {

RippleRect::RippleRect(double t0, double tlen, float amp, double w, double ripple0, double ripple1,
                       double ripple2, double ripple3)
    : Shape(t0 - w * 3, (t0 + tlen) + w * 3, false, amp),
      t0(t0),
      tlen(tlen),
      w(w),
      ripple0(ripple0),
      ripple1(ripple1),
      ripple2(ripple2),
      ripple3(ripple3) {
    set_key();
}

// The block's profile convolved with the unit-area kernel exp(-tau^2 / b^2) /
// (b sqrt(pi)): the plain part through erf, and each ripple, a windowed
// exp(i omega (t - centre)), through erf of a complex argument shifted by
// i omega b / 2.
template <class T>
SamplesPtr<T> RippleRect::samples(double x, std::int64_t count, double resolution) const {
    auto v = new_samples<T>(count);
    T* out = v->data();
    const double left_edge = w * 3 + x;
    const double right_edge = left_edge + tlen;
    const double centre = (right_edge + left_edge) * 0.5;
    // Takes off what the two cosine ripples add at the centre, so the level there stays near 1
    // when the edges are narrow against tlen. Sine ripples are zero at the centre and need no
    // correction.
    const double base = ((1 - ripple1) - ripple3) * 0.5;
    // The small term keeps b above zero when w is 0, so the divisions by b below stay finite.
    const double b = (w + 1e-10) * 0.5 / std::sqrt(std::log(2.0));
    const std::array<double, 4> r{ripple0, ripple1, ripple2, ripple3};
    for (std::int64_t i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) * resolution;
        const double zl = (s - left_edge) / b;
        const double zr = (s - right_edge) / b;
        double value = (std::erf(zl) - std::erf(zr)) * base;
        const double d = s - centre;
        for (int j = 0; j < 4; ++j) {
            // Integer division pairs the ripples: j = 0, 1, 2, 3 gives p = 1, 1, 2, 2, so the
            // second pair has twice the frequency.
            const double p = std::pow(2.0, std::floor(j / 2));
            const double h = b * (p * kPi) * 0.5 / tlen;
            // Zero for finite values; added as written, so it turns NaN when
            // tlen is 0.
            const double real_shift = (p * 0.0 * kPi) * b * 0.5 / tlen;
            const std::complex<double> first = cerf(std::complex<double>(zr + real_shift, h));
            const std::complex<double> second = cerf(std::complex<double>(zl + real_shift, h));
            const std::complex<double> diff(second.real() - first.real(),
                                            second.imag() - first.imag());
            // The phase is zero at the centre and reaches p pi / 2 at the right edge.
            const std::complex<double> k =
                std::exp(std::complex<double>(d * (p * 0.0 * kPi) / tlen, d * p * kPi / tlen));
            // The kernel damps each ripple by exp(-h^2), more strongly for the faster pair.
            const double g = std::exp(-std::pow(p * kPi * b * 0.5 / tlen, 2.0));
            // Even j takes the imaginary part of diff * k, a sine ripple; odd j takes the real
            // part, a cosine ripple.
            const double f = j % 2 == 0 ? diff.real() * k.imag() + diff.imag() * k.real()
                                        : diff.real() * k.real() - diff.imag() * k.imag();
            value = value + (g * (r[j] * 0.5)) * f;
        }
        out[i] = T(static_cast<float>(value));
    }
    return v;
}

SamplesPtr<float> RippleRect::real_model(double x, std::int64_t count, double resolution) const {
    return samples<float>(x, count, resolution);
}

SamplesPtr<Complex> RippleRect::complex_model(double x, std::int64_t count,
                                              double resolution) const {
    return samples<Complex>(x, count, resolution);
}

}  // namespace vandrel
