#include "abstract_envelope.h"

#include <stdexcept>

#include "../composite/env_sum.h"
#include "../composite/factories.h"

namespace vandrel {

EnvPtr AbstractEnvelope::add(const EnvPtr& other) const {
    auto sum = make_sum();
    if (other->type() == EnvelopeType::EnvSum) {
        const auto& theirs = static_cast<const EnvSum&>(*other).children;
        sum->children.reserve(theirs.size() + 1);
        sum->children.push_back(self());
        sum->children.insert(sum->children.end(), theirs.begin(), theirs.end());
    } else {
        sum->children.reserve(2);
        sum->children.push_back(self());
        sum->children.push_back(other);
    }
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
