/*
 * Wraps an envelope in a scaling or shifting node, or starts a sum, for callers that include no
 * composite class; the child's handle is moved along, not copied.
 */
#include "composite/factories.h"

#include "composite/env_prod.h"
#include "composite/env_shift.h"
#include "composite/env_sum.h"

namespace vandrel {

EnvPtr make_real_prod(EnvPtr child, float factor) {
    return make_node<RealEnvProd>(std::move(child), factor);
}

EnvPtr make_complex_prod(EnvPtr child, Complex factor) {
    return make_node<ComplexEnvProd>(std::move(child), factor);
}

EnvPtr make_shift(EnvPtr child, double dt) { return make_node<EnvShift>(std::move(child), dt); }

Ref<EnvSum> make_sum() { return make_node<EnvSum>(); }

}  // namespace vandrel
