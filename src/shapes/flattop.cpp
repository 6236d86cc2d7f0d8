#include "shapes/flattop.h"

#include <cmath>

namespace vandrel {

namespace {
// 2 sqrt(ln 2) / w: the factor that turns a time into the erf argument of a
// step convolved with a Gaussian kernel of FWHM w.
double erf_scale(double w) {
    const double q = std::sqrt(std::log(2.0));
    return (q + q) / w;
}
}  // namespace

Flattop::Flattop(double t0, double tlen, double w_left, double w_right, float amp)
    : Shape(t0 - w_left * 3, (t0 + tlen) + w_right * 3, false, amp),
      t0(t0),
      tlen(tlen),
      w_left(w_left),
      w_right(w_right),
      erf_scale_left(erf_scale(w_left)),
      erf_scale_right(erf_scale(w_right)) {
    set_key();
}

template <class T>
SamplesPtr<T> Flattop::samples(double x, std::int64_t count, double resolution) const {
    auto v = new_samples<T>(count);
    T* out = v->data();
    const double a = w_left * 3 + x;  // the left edge t0, in sample time
    for (std::int64_t i = 0; i < count; ++i) {
        const double s = static_cast<double>(i) * resolution;
        const double right = std::erf(((a + tlen) - s) * erf_scale_right);
        const double left = std::erf((a - s) * erf_scale_left);
        out[i] = T(static_cast<float>((right - left) * 0.5));
    }
    return v;
}

SamplesPtr<float> Flattop::real_model(double x, std::int64_t count, double resolution) const {
    return samples<float>(x, count, resolution);
}

SamplesPtr<Complex> Flattop::complex_model(double x, std::int64_t count, double resolution) const {
    return samples<Complex>(x, count, resolution);
}

}  // namespace vandrel
