/*
 * Samples a unit-height linear ramp on a uniform grid, one template serving both the real and the
 * complex model; amp is not applied here.
 */
#include "shapes/triangle.h"

#include <cmath>

namespace vandrel {

Triangle::Triangle(double t0, double tlen, float amp, bool fall)
    : Shape(t0, t0 + tlen, false, amp), t0(t0), tlen(tlen), fall(fall) {
    // Must follow the member initializers, since the key reads tlen and fall from the derived
    // object.
    set_key();
}

template <class T>
SamplesPtr<T> Triangle::samples(double x, std::int64_t count, double resolution) const {
    auto v = new_samples<T>(count);
    T* out = v->data();
    for (std::int64_t i = 0; i < count; ++i) {
        const double u = static_cast<double>(i) * resolution - x;
        const double inside = u >= 0 && tlen > u ? 1.0 : 0.0;
        // The ramp is formed for every sample, so a non-finite ramp gives NaN
        // even outside the window.
        const double ramp = fall ? 1 - u / tlen : u / tlen;
        // With tlen 4, resolution 1 and x 0, a rising ramp gives 0, 0.25, 0.5, 0.75, then 0 at u =
        // 4.
        out[i] = T(static_cast<float>(ramp * inside));
    }
    return v;
}

SamplesPtr<float> Triangle::real_model(double x, std::int64_t count, double resolution) const {
    return samples<float>(x, count, resolution);
}

SamplesPtr<Complex> Triangle::complex_model(double x, std::int64_t count, double resolution) const {
    return samples<Complex>(x, count, resolution);
}

}  // namespace vandrel
