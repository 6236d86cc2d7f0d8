#include "factories.h"

#include "env_prod.h"
#include "env_shift.h"
#include "env_sum.h"

namespace vandrel {

EnvPtr make_real_prod(EnvPtr child, float factor) {
    return std::make_shared<RealEnvProd>(std::move(child), factor);
}

EnvPtr make_complex_prod(EnvPtr child, Complex factor) {
    return std::make_shared<ComplexEnvProd>(std::move(child), factor);
}

EnvPtr make_shift(EnvPtr child, double dt) {
    return std::make_shared<EnvShift>(std::move(child), dt);
}

std::shared_ptr<EnvSum> make_sum() { return std::make_shared<EnvSum>(); }

}  // namespace vandrel
