#include "mix.h"
#include "../core/node_pool.h"

#include <typeinfo>

#include "../composite/env_mix.h"
#include "../core/tree_depth.h"
#include "../composite/env_prod.h"
#include "../composite/env_sum.h"
#include "../composite/factories.h"

namespace vandrel {

EnvPtr mix(const EnvPtr& env, double df, double phase, bool dynamical) {
    DepthGuard guard(env->is_composite());
    switch (env->type()) {
        case EnvelopeType::EnvProd: {
            // The two product kinds share a type code; their classes differ.
            const AbstractEnvelope& node = *env;
            if (typeid(node) == typeid(RealEnvProd)) {
                const auto& r = static_cast<const RealEnvProd&>(node);
                return make_real_prod(mix(r.child, df, phase, dynamical), r.factor);
            }
            const auto& c = dynamic_cast<const ComplexEnvProd&>(node);
            return make_complex_prod(mix(c.child, df, phase, dynamical), c.factor);
        }
        case EnvelopeType::EnvSum: {
            const auto& s = static_cast<const EnvSum&>(*env);
            auto out = make_sum();
            out->children.reserve(s.children.size());
            for (const auto& c : s.children) out->children.push_back(mix(c, df, phase, dynamical));
            return out;
        }
        default:
            return make_node<EnvMix>(env, df, phase, dynamical);
    }
}

}  // namespace vandrel
