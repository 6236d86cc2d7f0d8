/*
 * Copies an envelope tree by rebuilding its composites around copied children and calling copy()
 * on its primitives. The two member functions recurse into each other, sharing memo_, so a
 * primitive reached twice is copied once, while a composite reached twice is rebuilt each time.
 * Each composite's copy() starts a new DeepCopier, so nothing is shared between separate calls.
 */
#include "composite/deep_copy.h"

#include <stdexcept>

#include "composite/children.h"
#include "composite/factories.h"
#include "core/tree_depth.h"
#include "shapes/mix_exp.h"

namespace vandrel {

// Copies one child, counting its level only while it is being copied: the
// parent is built afterwards, at its own level.
EnvPtr DeepCopier::copy_child(const AbstractEnvelope& n) {
    DepthGuard guard(n.is_composite());
    return copy_node(n);
}

EnvPtr DeepCopier::copy_node(const AbstractEnvelope& n) {
    return visit_node(
        n, Overload{
               [&](const EnvMix& m) -> EnvPtr {
                   // The cast below is valid only for a MixExp, so a null or different carrier is
                   // rejected first.
                   if (!m.carrier || m.carrier->type() != EnvelopeType::MixExp)
                       throw std::runtime_error("EnvMix carrier is not a MixExp.");
                   const auto& c = static_cast<const MixExp&>(*m.carrier);
                   // The carrier's values are passed on, not its handle.
                   return make_node<EnvMix>(copy_child(*m.child), c.df, c.phase, c.dynamical);
               },
               [&](const EnvShift& s) { return make_shift(copy_child(*s.child), s.dt); },
               [&](const RealEnvProd& p) { return make_real_prod(copy_child(*p.child), p.factor); },
               [&](const ComplexEnvProd& p) {
                   return make_complex_prod(copy_child(*p.child), p.factor);
               },
               [&](const EnvSum& s) -> EnvPtr {
                   auto out = make_sum();
                   out->children.reserve(s.children.size());
                   for (const auto& c : s.children) out->children.push_back(copy_child(*c));
                   return out;
               },
               [&](Primitive<const AbstractEnvelope> p) {
                   // Keyed by source address, so the source nodes must outlive the copier. For a
                   // sum listing primitive r twice, the second visit returns the first copy.
                   auto it = memo_.find(&p.node);
                   if (it != memo_.end()) return it->second;
                   EnvPtr c = p.node.copy();
                   memo_.emplace(&p.node, c);
                   return c;
               },
           });
}

EnvPtr EnvSum::copy() const { return DeepCopier().copy_node(*this); }
template <class T>
EnvPtr EnvProd<T>::copy() const {
    return DeepCopier().copy_node(*this);
}
// The template body is defined here, so both factor types are instantiated for other units to link
// against.
template EnvPtr EnvProd<float>::copy() const;
template EnvPtr EnvProd<Complex>::copy() const;
EnvPtr EnvShift::copy() const { return DeepCopier().copy_node(*this); }
EnvPtr EnvMix::copy() const { return DeepCopier().copy_node(*this); }

}  // namespace vandrel
