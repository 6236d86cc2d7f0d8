#pragma once
#include "core/sample_math.h"
#include "core/sampled_wave.h"

namespace vandrel {

// Folds the carrier phase at the wave's first sample, phase - 2 pi df t0,
// into the wave's scale. Shared by the two DRAG shapes.
SampledWave<Complex> fold_carrier_phase(SampledWave<Complex> wave, double df, double phase);

}  // namespace vandrel
