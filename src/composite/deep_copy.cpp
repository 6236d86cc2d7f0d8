#include "deep_copy.h"
#include "../core/node_pool.h"

#include <stdexcept>

#include "../core/tree_depth.h"
#include "../shapes/mix_exp.h"
#include "env_mix.h"
#include "env_prod.h"
#include "env_shift.h"
#include "env_sum.h"
#include "factories.h"

namespace vandrel {

// Copies one child, counting its level only while it is being copied: the
// parent is built afterwards, at its own level.
EnvPtr DeepCopier::copy_child(const AbstractEnvelope& n) {
    DepthGuard guard(n.is_composite());
    return copy_node(n);
}

EnvPtr DeepCopier::copy_node(const AbstractEnvelope& n) {
    switch (n.type()) {
        case EnvelopeType::EnvMix: {
            const auto& m = static_cast<const EnvMix&>(n);
            if (!m.carrier || m.carrier->type() != EnvelopeType::MixExp)
                throw std::runtime_error("EnvMix carrier is not a MixExp.");
            const auto& c = static_cast<const MixExp&>(*m.carrier);
            return make_node<EnvMix>(copy_child(*m.child), c.df, c.phase, c.dynamical);
        }
        case EnvelopeType::EnvShift: {
            const auto& s = static_cast<const EnvShift&>(n);
            return make_shift(copy_child(*s.child), s.dt);
        }
        case EnvelopeType::EnvProd: {
            if (auto r = dynamic_cast<const RealEnvProd*>(&n))
                return make_real_prod(copy_child(*r->child), r->factor);
            const auto& c = dynamic_cast<const ComplexEnvProd&>(n);
            return make_complex_prod(copy_child(*c.child), c.factor);
        }
        case EnvelopeType::EnvSum: {
            const auto& s = static_cast<const EnvSum&>(n);
            auto out = make_sum();
            out->children.reserve(s.children.size());
            for (const auto& c : s.children) out->children.push_back(copy_child(*c));
            return out;
        }
        default: {
            auto it = memo_.find(&n);
            if (it != memo_.end()) return it->second;
            EnvPtr c = n.copy();
            memo_.emplace(&n, c);
            return c;
        }
    }
}

EnvPtr EnvSum::copy() const { return DeepCopier().copy_node(*this); }
template <class T>
EnvPtr EnvProd<T>::copy() const { return DeepCopier().copy_node(*this); }
template EnvPtr EnvProd<float>::copy() const;
template EnvPtr EnvProd<Complex>::copy() const;
EnvPtr EnvShift::copy() const { return DeepCopier().copy_node(*this); }
EnvPtr EnvMix::copy() const { return DeepCopier().copy_node(*this); }

}  // namespace vandrel
