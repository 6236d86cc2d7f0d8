#pragma once
#include "shapes/shape_fields.h"

namespace vandrel {

// Linear ramp from t0 to t0 + tlen: rising from 0 towards 1, or falling from
// 1 towards 0 when fall is set; 0 outside the half-open window.
class Triangle : public Shape<Triangle> {
public:
    static constexpr PythonDocs kPythonDocs{
        "Triangle envelope.",
        "Parameters:\nt0 is the start of Triangle, tlen is the duriation, amp is the "
        "amplitude and fall indicates whether the Triangle is falling or rising."};
    static constexpr auto fields() {
        return std::tuple{field<&Triangle::t0>("t0"),
                          field<&Triangle::tlen>("tlen", counted(kTimeQuantum, 0)),
                          field<&Triangle::amp>("amp"), field<&Triangle::fall>("fall", exact(1))};
    }

    Triangle(double t0, double tlen, float amp, bool fall);
    Triangle(const Triangle&) = default;

    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double tlen;
    const bool fall;

private:
    template <class T>
    SamplesPtr<T> samples(double x, std::int64_t count, double resolution) const;
};

}  // namespace vandrel
