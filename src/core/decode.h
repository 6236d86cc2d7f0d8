#pragma once
#include <memory>
#include <variant>

#include "core/abstract_envelope.h"

namespace vandrel {

class WaveCache;

// Result of decoding: the samples (owned by this result alone) and the time
// of sample 0. The held alternative always agrees with is_complex.
struct DecodedWave {
    bool is_complex;
    std::variant<SamplesPtr<float>, SamplesPtr<Complex>> wave;
    double start_time;
};

// The whole wave that the root produces.
DecodedWave decode_envelope(const EnvPtr& env, WaveCache& wc);
// The window [start, end) on the cache grid, padded with zeros or cut.
DecodedWave decode_envelope(const EnvPtr& env, WaveCache& wc, double start, double end);

}  // namespace vandrel
