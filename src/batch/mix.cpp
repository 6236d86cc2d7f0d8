/*
 * Recurses through products and sums and wraps whatever lies beneath them in an EnvMix, passing
 * the same df, phase and dynamical down each branch. Factors stay outside the carrier: a sum of a
 * and 2*b, both primitives, becomes a sum of mixed a and 2 times mixed b.
 */
#include "batch/mix.h"

#include "composite/children.h"
#include "composite/factories.h"
#include "core/tree_depth.h"

namespace vandrel {

EnvPtr mix(const EnvPtr& env, double df, double phase, bool dynamical) {
    DepthGuard guard(env->is_composite());
    return visit_node(
        *env,
        Overload{
            [&](const RealEnvProd& r) {
                return make_real_prod(mix(r.child, df, phase, dynamical), r.factor);
            },
            [&](const ComplexEnvProd& c) {
                return make_complex_prod(mix(c.child, df, phase, dynamical), c.factor);
            },
            [&](const EnvSum& s) -> EnvPtr {
                auto out = make_sum();
                out->children.reserve(s.children.size());
                // Pushing each result keeps one term per original child, in order.
                for (const auto& c : s.children)
                    out->children.push_back(mix(c, df, phase, dynamical));
                return out;
            },
            // Shifts, mixes and primitives: one carrier for the whole node.
            [&](const auto&) -> EnvPtr { return make_node<EnvMix>(env, df, phase, dynamical); },
        });
}

}  // namespace vandrel
