#include "abstract_envelope.h"

#include <stdexcept>

#include "../composite/env_sum.h"
#include "../composite/factories.h"

namespace vandrel {

EnvPtr AbstractEnvelope::add(const EnvPtr& other) const {
    auto sum = make_sum();
    sum->children.reserve(1 + EnvSum::pieces(*other));
    sum->children.push_back(self());
    sum->append(other);
    return sum;
}

EnvPtr AbstractEnvelope::add(const double& z) const {
    if (z == 0.0) return self();
    throw std::invalid_argument("Cannot add a non-zero constant to an envelope");
}

EnvPtr AbstractEnvelope::add_inplace(const EnvPtr& other) { return add(other); }

EnvPtr AbstractEnvelope::mul(const Complex& c) const { return make_complex_prod(self(), c); }

EnvPtr AbstractEnvelope::mul(const float& x) const { return make_real_prod(self(), x); }

EnvPtr AbstractEnvelope::shift(const double& dt) const { return make_shift(self(), dt); }

}  // namespace vandrel
