#include "carrier_phase.h"

#include <cmath>

namespace vandrel {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

SampledWave<Complex> fold_carrier_phase(SampledWave<Complex> wave, double df, double phase) {
    const double angle = phase - (df * kTwoPi) * wave.t0;
    const float sa = static_cast<float>(std::sin(angle));
    const float ca = static_cast<float>(std::cos(angle));
    wave.array->scale_by(Complex(ca, sa));
    return wave;
}

}  // namespace vandrel
