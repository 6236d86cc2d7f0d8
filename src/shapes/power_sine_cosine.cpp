/*
 * Samples a product of sine and cosine powers whose shared angle grows linearly with time. Real
 * and complex requests go through one template, and amp is left out of the samples.
 */
#include "shapes/power_sine_cosine.h"

#include <cmath>

#include "shapes/shape_math.h"

namespace vandrel {

PowerSineCosine::PowerSineCosine(double t0, double tlen, float amp, std::int32_t m, std::int32_t n,
                                 double k, double phase)
    : Shape(t0, t0 + tlen, false, amp), t0(t0), tlen(tlen), m(m), n(n), k(k), phase(phase) {
    set_key();
}

template <class T>
SamplesPtr<T> PowerSineCosine::samples(double x, std::int64_t count, double resolution) const {
    auto v = new_samples<T>(count);
    T* out = v->data();
    const double kpi = k * kPi;
    for (std::int64_t i = 0; i < count; ++i) {
        const double u = static_cast<double>(i) * resolution - x;
        // The angle advances by k pi over tlen: with k = 1 and phase = 0 it is pi / 2 at u = tlen
        // / 2.
        const double theta = (u * kpi) / tlen + phase;
        // pow gives 1 for a zero exponent whatever the base, so m = 0 or n = 0 removes that factor
        // even where the sine or cosine is zero.
        const double value = std::pow(std::cos(theta), static_cast<double>(n)) *
                             std::pow(std::sin(theta), static_cast<double>(m));
        out[i] = T(static_cast<float>(value));
    }
    return v;
}

SamplesPtr<float> PowerSineCosine::real_model(double x, std::int64_t count,
                                              double resolution) const {
    return samples<float>(x, count, resolution);
}

SamplesPtr<Complex> PowerSineCosine::complex_model(double x, std::int64_t count,
                                                   double resolution) const {
    return samples<Complex>(x, count, resolution);
}

}  // namespace vandrel
