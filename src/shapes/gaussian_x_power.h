/*
 * Declares a Gaussian-times-power envelope, described by a fields list that gives the record order
 * and the key elements. The model methods compute samples from w, sigma and m alone.
 */
#pragma once
#include <cstdint>

#include "shapes/shape_fields.h"

namespace vandrel {

// Gaussian of centre t0 and FWHM w times (t - t0)^m, spanning t0 +- 3w.
class GaussianXPower : public Shape<GaussianXPower> {
public:
    static constexpr PythonDocs kPythonDocs{
        "Gaussian envelope multiplied by x^m.",
        "Parameters:\nt0 is the center, w is the width at half maximum, amp is the "
        "amplitude.\nMathmatical formula: Gaussian(t0, w) * x^m"};
    static constexpr auto fields() {
        // The key is w in time quanta, then m exactly, since neighbouring powers give quite
        // different samples. t0 and amp stay out because the samples do not use them.
        return std::tuple{field<&GaussianXPower::t0>("t0"),
                          field<&GaussianXPower::w>("w", counted(kTimeQuantum, 0)),
                          field<&GaussianXPower::amp>("amp"),
                          field<&GaussianXPower::m>("m", exact(1))};
    }

    GaussianXPower(double t0, double w, float amp, std::int32_t m);
    GaussianXPower(const GaussianXPower&) = default;

    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double w;
    const double sigma;
    // The power is applied to time in its own units, not to time over w, so the peak height
    // changes with w.
    const std::int32_t m;

private:
    template <class T>
    SamplesPtr<T> samples(double x, std::int64_t count, double resolution) const;
};

}  // namespace vandrel
