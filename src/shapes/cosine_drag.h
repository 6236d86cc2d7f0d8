#pragma once
#include "shapes/shape_fields.h"

namespace vandrel {

// [raised cosine + i coef d(raised cosine)/dt] * exp(i(-2 pi df t + phase))
// over t0 - w/2 .. t0 + w/2, COMPLEX only; the carrier is handled as for
// GaussianDRAG.
class CosineDRAG : public Shape<CosineDRAG> {
public:
    static constexpr PythonDocs kPythonDocs{
        "Cosine envelope shaped with DRAG.",
        "Parameters:\nt0 is the center of Cosine, w is the width of Cosine, and amp is the "
        "amplitude.\nMathmatical formula: [Cosine(t0, w, amp) + i * coef * CosineDeriv(t0, "
        "w, amp)] * exp(i * (-2* pi * df * t + phase))"};
    static constexpr auto fields() {
        return std::tuple{field<&CosineDRAG::t0>("t0"),
                          field<&CosineDRAG::w>("w", counted(kTimeQuantum, 0)),
                          field<&CosineDRAG::amp>("amp"),
                          field<&CosineDRAG::coef>("coef", counted(kFineQuantum, 1)),
                          field<&CosineDRAG::df>("df", counted(kTimeQuantum, 2)),
                          field<&CosineDRAG::phase>("phase")};
    }

    CosineDRAG(double t0, double w, float amp, double coef, double df, double phase);
    CosineDRAG(const CosineDRAG&) = default;

    SampledWave<Complex> complex_time_func(WaveCache& cache, double offset) const override;
    SampledWave<Complex> sample_complex(WalkContext& walk, double offset) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double w;
    const double coef;
    const double df;
    const double phase;
};

}  // namespace vandrel
