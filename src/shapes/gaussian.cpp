/*
 * Samples a unit-height Gaussian on a time grid; amp goes to the base class and does not enter the
 * samples. Both model methods run the same template, so the real and complex versions differ only
 * in sample type.
 */
#include "shapes/gaussian.h"

#include <cmath>

#include "shapes/shape_math.h"

namespace vandrel {

Gaussian::Gaussian(double t0, double w, float amp)
    : Shape(t0 - w * 3.0, w * 3.0 + t0, false, amp), t0(t0), w(w), sigma(fwhm_sigma(w)) {
    set_key();
}

namespace {

template <class T>
SamplesPtr<T> gaussian_samples(double w, double sigma, double x, std::int64_t count,
                               double resolution) {
    auto v = new_samples<T>(count);
    T* out = v->data();
    // The span starts 3w before the centre, so w = 10 and x = 0.5 put the centre at 30.5 in sample
    // time.
    const double c = w * 3.0 + x;
    const double denom = (sigma + sigma) * sigma;
    for (std::int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) * resolution - c;
        out[i] = T(static_cast<float>(std::exp(-std::pow(t, 2.0) / denom)));
    }
    return v;
}

}  // namespace

SamplesPtr<float> Gaussian::real_model(double x, std::int64_t count, double resolution) const {
    return gaussian_samples<float>(w, sigma, x, count, resolution);
}

SamplesPtr<Complex> Gaussian::complex_model(double x, std::int64_t count, double resolution) const {
    return gaussian_samples<Complex>(w, sigma, x, count, resolution);
}

}  // namespace vandrel
