#pragma once
#include "shapes/drag_shape.h"

namespace vandrel {

// [Gaussian + i coef dGaussian/dt] * exp(i(-2 pi df t + phase)), COMPLEX
// only; the carrier is handled by DragShape.
class GaussianDRAG : public DragShape<GaussianDRAG> {
public:
    static constexpr PythonDocs kPythonDocs{
        "Gaussian envelope shaped with DRAG.",
        "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp "
        "is the amplitude.\nMathmatical formula: [Gaussin(t0, w, amp) + i * coef * "
        "GaussinDeriv(t0, w, amp)] * exp(i * (-2* pi * df * t + phase))"};

    GaussianDRAG(double t0, double w, float amp, double coef, double df, double phase);
    GaussianDRAG(const GaussianDRAG&) = default;

    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double sigma;
};

}  // namespace vandrel
