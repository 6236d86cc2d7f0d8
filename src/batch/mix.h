#pragma once
#include "core/abstract_envelope.h"

namespace vandrel {

// Multiplies env by exp(i(-2 pi df t + phase)) pulse by pulse: sums and
// products are rebuilt around mixed children, every other node gets its own
// EnvMix, so each carrier spans one pulse. The input tree is not changed.
EnvPtr mix(const EnvPtr& env, double df, double phase, bool dynamical);

}  // namespace vandrel
