#pragma once
#include "../core/envelope.h"

namespace vandrel {

// Block from t0 to t0 + tlen carrying half- and full-period sine and cosine
// ripples (weights ripple0..ripple3, the profile is 1 at the centre),
// convolved with one Gaussian kernel of FWHM w (closed form with the complex
// error function).
class RippleRect : public Envelope {
public:
    RippleRect(double t0, double tlen, float amp, double w, double ripple0, double ripple1,
               double ripple2, double ripple3);
    RippleRect(const RippleRect&) = default;

    EnvPtr copy() const override;
    NodeRecord serialize() const override;
    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double tlen;
    const double w;
    const double ripple0;
    const double ripple1;
    const double ripple2;
    const double ripple3;

private:
    template <class T>
    SamplesPtr<T> samples(double x, std::int64_t count, double resolution) const;
};

}  // namespace vandrel
