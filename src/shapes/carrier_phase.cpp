/*
 * Turns the carrier angle at the wave's start into one unit-length complex factor, computed in
 * double and narrowed to float only at the end.
 */
#include "shapes/carrier_phase.h"

#include <cmath>

#include "shapes/shape_math.h"

namespace vandrel {

SampledWave<Complex> fold_carrier_phase(SampledWave<Complex> wave, double df, double phase) {
    const double angle = phase - (df * kTwoPi) * wave.t0;
    const float sa = static_cast<float>(std::sin(angle));
    const float ca = static_cast<float>(std::cos(angle));
    wave.array->scale_by(Complex(ca, sa));
    return wave;
}

}  // namespace vandrel
