#include "gaussian_drag.h"

#include <cmath>

#include "carrier_phase.h"
#include "core/byte_writer.h"
#include "core/wave_cache.h"

namespace vandrel {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

GaussianDRAG::GaussianDRAG(double t0, double w, float amp, double coef, double df, double phase)
    : Envelope(EnvelopeType::GaussianDRAG, t0 - w * 3, w * 3 + t0, true, amp),
      t0(t0),
      w(w),
      sigma(w / std::sqrt(std::log(2.0) * 8.0)),
      coef(coef),
      df(df),
      phase(phase) {
    set_features({key_count(w, kTimeQuantum), key_count(coef, kFineQuantum), key_count(df, kTimeQuantum)});
}

EnvPtr GaussianDRAG::copy() const {
    return make_node<GaussianDRAG>(t0, w, amp, coef, df, phase);
}

SampledWave<Complex> GaussianDRAG::complex_time_func(WaveCache& cache, double offset) const {
    SampledWave<Complex> wave = Envelope::complex_time_func(cache, offset);
    if (cache.spans_only) return wave;  // only its length is used
    return fold_carrier_phase(std::move(wave), df, phase);
}

NodeRecord GaussianDRAG::serialize() const {
    NodeRecord r;
    ByteWriter(r.bytes).put(type_code).put(t0).put(w).put(amp).put(coef).put(df).put(phase);
    return r;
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
