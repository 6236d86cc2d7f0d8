/*
 * Declares a Gaussian envelope whose fields list drives both its record and its cache key, while
 * the model methods supply the samples. Its objects are immutable, as every parameter is const.
 */
#pragma once
#include "shapes/shape_fields.h"

namespace vandrel {

// Gaussian of centre t0 and full width at half maximum w, spanning t0 +- 3w.
class Gaussian : public Shape<Gaussian> {
public:
    static constexpr PythonDocs kPythonDocs{
        "Gaussian envelope.",
        "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp "
        "is the amplitude."};
    static constexpr auto fields() {
        // Only w enters the key. The samples depend on neither t0 nor amp, so pulses that differ
        // just in those can share them.
        return std::tuple{field<&Gaussian::t0>("t0"),
                          field<&Gaussian::w>("w", counted(kTimeQuantum, 0)),
                          field<&Gaussian::amp>("amp")};
    }

    Gaussian(double t0, double w, float amp);
    Gaussian(const Gaussian&) = default;

    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double w;
    // Derived from w at construction, so it is not a field.
    const double sigma;
};

}  // namespace vandrel
