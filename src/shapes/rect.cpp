#include "rect.h"

#include <cmath>

#include "core/byte_writer.h"

namespace vandrel {

Rect::Rect(double t0, double tlen, float amp)
    : Envelope(EnvelopeType::Rect, t0, t0 + tlen, false, amp), t0(t0), tlen(tlen) {
    set_features({key_count(tlen, kTimeQuantum)});
}

EnvPtr Rect::copy() const { return make_node<Rect>(t0, tlen, amp); }

NodeRecord Rect::serialize() const {
    NodeRecord r;
    ByteWriter(r.bytes).put(type_code).put(t0).put(tlen).put(amp);
    return r;
}

template <class T>
SamplesPtr<T> Rect::samples(double x, std::int64_t count, double resolution) const {
    auto v = new_samples<T>(count);
    T* out = v->data();
    for (std::int64_t i = 0; i < count; ++i) {
        const double u = static_cast<double>(i) * resolution - x;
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
