#pragma once
#include "shapes/shape_fields.h"

namespace vandrel {

// Block from t0 to t0 + tlen carrying half- and full-period sine and cosine
// ripples (weights ripple0..ripple3, the profile is 1 at the centre),
// convolved with one Gaussian kernel of FWHM w (closed form with the complex
// error function).
class RippleRect : public Shape<RippleRect> {
public:
    static constexpr PythonDocs kPythonDocs{
        "Rectangular envelope with ripples convolved with Gaussian kernel.",
        "Parameters:\nt0 is the start of Rect, tlen is the duriation, and amp is the "
        "amplitude.\nripple0, ripple1, ripple2, ripple3 describe the ripples of the "
        "Rect.\nw is the width of Gaussian kernel to convolve the Rect."};
    // The key lists the ripples, then w, then tlen.
    static constexpr auto fields() {
        return std::tuple{field<&RippleRect::t0>("t0"),
                          field<&RippleRect::tlen>("tlen", counted(kTimeQuantum, 5)),
                          field<&RippleRect::amp>("amp"),
                          field<&RippleRect::w>("w", counted(kTimeQuantum, 4)),
                          field<&RippleRect::ripple0>("ripple0", counted(kTimeQuantum, 0)),
                          field<&RippleRect::ripple1>("ripple1", counted(kTimeQuantum, 1)),
                          field<&RippleRect::ripple2>("ripple2", counted(kTimeQuantum, 2)),
                          field<&RippleRect::ripple3>("ripple3", counted(kTimeQuantum, 3))};
    }

    RippleRect(double t0, double tlen, float amp, double w, double ripple0, double ripple1,
               double ripple2, double ripple3);
    RippleRect(const RippleRect&) = default;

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
