// The base class's operator defaults that build composites: a sum of the two
// operands, a product with a factor, a shift. They are declared with the
// base class in core and defined here, with the composites they make.
#include "composite/env_sum.h"
#include "composite/factories.h"
#include "core/abstract_envelope.h"

namespace vandrel {

EnvPtr AbstractEnvelope::add(const EnvPtr& other) const {
    auto sum = make_sum();
    sum->children.reserve(1 + EnvSum::pieces(*other));
    sum->children.push_back(self());
    sum->append(other);
    return sum;
}

EnvPtr AbstractEnvelope::mul(const Complex& c) const { return make_complex_prod(self(), c); }

EnvPtr AbstractEnvelope::mul(const float& x) const { return make_real_prod(self(), x); }

EnvPtr AbstractEnvelope::shift(const double& dt) const { return make_shift(self(), dt); }

}  // namespace vandrel
