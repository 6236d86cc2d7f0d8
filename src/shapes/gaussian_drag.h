#pragma once
#include "shapes/shape_fields.h"

namespace vandrel {

// [Gaussian + i coef dGaussian/dt] * exp(i(-2 pi df t + phase)), COMPLEX
// only. The cache holds the shape with the carrier ramp referred to the
// first sample; the carrier phase at that sample is folded into the scale.
class GaussianDRAG : public Shape<GaussianDRAG> {
public:
    static constexpr PythonDocs kPythonDocs{
        "Gaussian envelope shaped with DRAG.",
        "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp "
        "is the amplitude.\nMathmatical formula: [Gaussin(t0, w, amp) + i * coef * "
        "GaussinDeriv(t0, w, amp)] * exp(i * (-2* pi * df * t + phase))"};
    static constexpr auto fields() {
        return std::tuple{field<&GaussianDRAG::t0>("t0"),
                          field<&GaussianDRAG::w>("w", counted(kTimeQuantum, 0)),
                          field<&GaussianDRAG::amp>("amp"),
                          field<&GaussianDRAG::coef>("coef", counted(kFineQuantum, 1)),
                          field<&GaussianDRAG::df>("df", counted(kTimeQuantum, 2)),
                          field<&GaussianDRAG::phase>("phase")};
    }

    GaussianDRAG(double t0, double w, float amp, double coef, double df, double phase);
    GaussianDRAG(const GaussianDRAG&) = default;

    SampledWave<Complex> complex_time_func(WaveCache& cache, double offset) const override;
    SampledWave<Complex> sample_complex(WalkContext& walk, double offset) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double w;
    const double sigma;
    const double coef;
    const double df;
    const double phase;
};

}  // namespace vandrel
