#pragma once
#include "shapes/shape_fields.h"

namespace vandrel {

// Block from t0 to t0 + tlen whose left and right edges are convolved with
// Gaussian kernels of FWHM w_left and w_right (closed form with erf).
class Flattop : public Shape<Flattop> {
public:
    static constexpr PythonDocs kPythonDocs{
        "Rectangular envelope convolved with Gaussian kernel.",
        "Parameters:\nt0 is the start of Rect, tlen is the duriation, and amp is the "
        "amplitude.\nw_left(w_right) is the width of Gaussian kernel to convolve the "
        "left(right) edge of Rect."};
    // amp comes last.
    static constexpr auto fields() {
        return std::tuple{field<&Flattop::t0>("t0"),
                          field<&Flattop::tlen>("tlen", counted(kTimeQuantum, 2)),
                          field<&Flattop::w_left>("w_left", counted(kTimeQuantum, 0)),
                          field<&Flattop::w_right>("w_right", counted(kTimeQuantum, 1)),
                          field<&Flattop::amp>("amp")};
    }

    Flattop(double t0, double tlen, double w_left, double w_right, float amp);
    Flattop(const Flattop&) = default;

    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double tlen;
    const double w_left;
    const double w_right;
    const double erf_scale_left;
    const double erf_scale_right;

private:
    template <class T>
    SamplesPtr<T> samples(double x, std::int64_t count, double resolution) const;
};

}  // namespace vandrel
