#pragma once
#include "core/walk_context.h"
#include "shapes/carrier_phase.h"
#include "shapes/shape_fields.h"

namespace vandrel {

// What the two DRAG shapes share: their parameters (t0, w, amp, coef, df,
// phase, in the order of their records and constructors) and the carrier
// exp(i(-2 pi df t + phase)). The cache holds the shape with the carrier ramp
// referred to the first sample; the carrier phase at that sample is folded
// into the scale. A derived shape gives its span, its samples and its docs,
// and folds its key with set_key() once constructed.
template <class Derived>
class DragShape : public Shape<Derived> {
public:
    static constexpr auto fields() {
        return std::tuple{field<&DragShape::t0>("t0"),
                          field<&DragShape::w>("w", counted(kTimeQuantum, 0)),
                          field<&DragShape::amp>("amp"),
                          field<&DragShape::coef>("coef", counted(kFineQuantum, 1)),
                          field<&DragShape::df>("df", counted(kTimeQuantum, 2)),
                          field<&DragShape::phase>("phase")};
    }

    SampledWave<Complex> complex_time_func(WaveCache& cache, double offset) const override {
        return fold_carrier_phase(Envelope::complex_time_func(cache, offset), df, phase);
    }

    SampledWave<Complex> sample_complex(WalkContext& walk, double offset) const override {
        // Only the length of a wave sampled for its span is used.
        if (walk.spans_only) return Envelope::complex_time_func(walk.cache, offset);
        return complex_time_func(walk.cache, offset);
    }

    const double t0;
    const double w;
    const double coef;
    const double df;
    const double phase;

protected:
    DragShape(double start, double end, double t0, double w, float amp, double coef, double df,
              double phase)
        : Shape<Derived>(start, end, true, amp), t0(t0), w(w), coef(coef), df(df), phase(phase) {}
};

}  // namespace vandrel
