#pragma once
#include "../core/envelope.h"

namespace vandrel {

// Constant block of amplitude amp from t0 to t0 + tlen (half-open). Also the
// zero-length, zero-amplitude placeholder Rect(t, 0, 0) that split creates.
class Rect : public Envelope {
public:
    Rect(double t0, double tlen, float amp);
    Rect(const Rect&) = default;

    EnvPtr copy() const override;
    NodeRecord serialize() const override;
    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double tlen;

private:
    template <class T>
    SamplesPtr<T> samples(double x, std::int64_t count, double resolution) const;
};

}  // namespace vandrel
