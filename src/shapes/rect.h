#pragma once
#include "shapes/shape_fields.h"

namespace vandrel {

// Constant block of amplitude amp from t0 to t0 + tlen (half-open). Also the
// zero-length, zero-amplitude placeholder Rect(t, 0, 0) that split creates.
class Rect : public Shape<Rect> {
public:
    static constexpr PythonDocs kPythonDocs{
        "Rectangle envelope.",
        "Parameters:\nt0 is the start of Rectangle, tlen is the duriation, and amp is the "
        "amplitude."};
    static constexpr auto fields() {
        return std::tuple{field<&Rect::t0>("t0"),
                          field<&Rect::tlen>("tlen", counted(kTimeQuantum, 0)),
                          field<&Rect::amp>("amp")};
    }

    Rect(double t0, double tlen, float amp);
    Rect(const Rect&) = default;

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
