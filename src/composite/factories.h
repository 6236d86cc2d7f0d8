#pragma once
#include "core/abstract_envelope.h"

namespace vandrel {

class EnvSum;

// Builders used by the operator rules, copying, mix and the batch
// operations; each makes its node directly into shared ownership.
EnvPtr make_real_prod(EnvPtr child, float factor);
EnvPtr make_complex_prod(EnvPtr child, Complex factor);
EnvPtr make_shift(EnvPtr child, double dt);
Ref<EnvSum> make_sum();

}  // namespace vandrel
