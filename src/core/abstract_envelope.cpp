#include "core/abstract_envelope.h"

#include <stdexcept>

namespace vandrel {

// The defaults that build composites (add of an envelope, mul, shift) are
// part of the algebra: src/composite/algebra_defaults.cpp defines them.

EnvPtr AbstractEnvelope::add(const double& z) const {
    if (z == 0.0) return self();
    throw std::invalid_argument("Cannot add a non-zero constant to an envelope");
}

EnvPtr AbstractEnvelope::add_inplace(const EnvPtr& other) { return add(other); }

}  // namespace vandrel
