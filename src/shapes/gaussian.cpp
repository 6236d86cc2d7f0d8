#include "gaussian.h"

#include <cmath>

#include "core/byte_writer.h"

namespace vandrel {

Gaussian::Gaussian(double t0, double w, float amp)
    : Envelope(EnvelopeType::Gaussian, t0 - w * 3.0, w * 3.0 + t0, false, amp),
      t0(t0),
      w(w),
      sigma(w / std::sqrt(std::log(2.0) * 8.0)) {
    set_features({key_count(w, kTimeQuantum)});
}

EnvPtr Gaussian::copy() const { return make_node<Gaussian>(t0, w, amp); }

NodeRecord Gaussian::serialize() const {
    NodeRecord r;
    ByteWriter(r.bytes).put(type_code).put(t0).put(w).put(amp);
    return r;
}

namespace {

template <class T>
SamplesPtr<T> gaussian_samples(double w, double sigma, double x, std::int64_t count,
                               double resolution) {
    auto v = new_samples<T>(count);
    T* out = v->data();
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

SamplesPtr<Complex> Gaussian::complex_model(double x, std::int64_t count,
                                            double resolution) const {
    return gaussian_samples<Complex>(w, sigma, x, count, resolution);
}

}  // namespace vandrel
