/*
 * Samples a block as ones inside its length and zeros outside, leaving amp to the base class.
 */
#include "shapes/rect.h"

#include <cmath>

namespace vandrel {

Rect::Rect(double t0, double tlen, float amp)
    : Shape(t0, t0 + tlen, false, amp), t0(t0), tlen(tlen) {
    set_key();
}

template <class T>
SamplesPtr<T> Rect::samples(double x, std::int64_t count, double resolution) const {
    auto v = new_samples<T>(count);
    T* out = v->data();
    for (std::int64_t i = 0; i < count; ++i) {
        const double u = static_cast<double>(i) * resolution - x;
        // The end is excluded: with x = 0, resolution 1 and tlen = 2 the samples at 0 and 1 are
        // one and the sample at 2 is zero.
        out[i] = T(u >= 0 && tlen > u ? 1.0f : 0.0f);
    }
    return v;
}

SamplesPtr<float> Rect::real_model(double x, std::int64_t count, double resolution) const {
    return samples<float>(x, count, resolution);
}

SamplesPtr<Complex> Rect::complex_model(double x, std::int64_t count, double resolution) const {
    return samples<Complex>(x, count, resolution);
}

}  // namespace vandrel
