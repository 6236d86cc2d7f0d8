#pragma once
#include "shapes/drag_shape.h"

namespace vandrel {

// [raised cosine + i coef d(raised cosine)/dt] * exp(i(-2 pi df t + phase))
// over t0 - w/2 .. t0 + w/2, COMPLEX only; the carrier is handled by
// DragShape.
class CosineDRAG : public DragShape<CosineDRAG> {
public:
    static constexpr PythonDocs kPythonDocs{
        "Cosine envelope shaped with DRAG.",
        "Parameters:\nt0 is the center of Cosine, w is the width of Cosine, and amp is the "
        "amplitude.\nMathmatical formula: [Cosine(t0, w, amp) + i * coef * CosineDeriv(t0, "
        "w, amp)] * exp(i * (-2* pi * df * t + phase))"};

    CosineDRAG(double t0, double w, float amp, double coef, double df, double phase);
    CosineDRAG(const CosineDRAG&) = default;

    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;
};

}  // namespace vandrel
