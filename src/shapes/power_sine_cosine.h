/*
 * Declares an envelope built from powers of a sine and a cosine. The fields list sets the record
 * order and picks the key elements, and the model methods turn the same parameters into samples.
 */
#pragma once
#include <cstdint>

#include "shapes/shape_fields.h"

namespace vandrel {

// sin(theta)^m * cos(theta)^n with theta = k pi (t - t0) / tlen + phase,
// evaluated at every sample (no window).
class PowerSineCosine : public Shape<PowerSineCosine> {
public:
    static constexpr PythonDocs kPythonDocs{
        "Envelope with sin and cos power functions.",
        "Parameters:\nt0 is the start, tlen is the duration, amp is the "
        "amplitude.\nMathmatical formula: (sin(k*pi*t/T+phase)^m)*(cos(k*pi*t/T+phase)^n)"};
    static constexpr auto fields() {
        // Every parameter that the samples read has a place in the key: tlen, m, n, k and phase,
        // in that order. A new parameter that alters the samples needs one too, or different
        // shapes would share a cache entry.
        return std::tuple{field<&PowerSineCosine::t0>("t0"),
                          field<&PowerSineCosine::tlen>("tlen", counted(kTimeQuantum, 0)),
                          field<&PowerSineCosine::amp>("amp"),
                          field<&PowerSineCosine::m>("m", exact(1)),
                          field<&PowerSineCosine::n>("n", exact(2)),
                          field<&PowerSineCosine::k>("k", counted(kFineQuantum, 3)),
                          field<&PowerSineCosine::phase>("phase", counted(kFineQuantum, 4))};
    }

    PowerSineCosine(double t0, double tlen, float amp, std::int32_t m, std::int32_t n, double k,
                    double phase);
    PowerSineCosine(const PowerSineCosine&) = default;

    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double t0;
    const double tlen;
    const std::int32_t m;
    const std::int32_t n;
    // Number of half turns the angle makes over tlen, so k = 2 is one full turn; it need not be
    // whole.
    const double k;
    // Changes the samples themselves, not just a scale on them, and is therefore part of the key.
    const double phase;

private:
    template <class T>
    SamplesPtr<T> samples(double x, std::int64_t count, double resolution) const;
};

}  // namespace vandrel
