/*
 * Multiplies one envelope by a constant. Span and text come from the child, sampling scales the
 * wave the child returns, and multiplying or shifting again builds a new product instead of
 * changing this node.
 */
#include "composite/env_prod.h"

#include <stdexcept>

#include "composite/children.h"
#include "composite/factories.h"
#include "composite/one_child.h"
#include "core/byte_writer.h"
#include "core/deferred_release.h"

namespace vandrel {

template <class T>
EnvProd<T>::~EnvProd() {
    release_child(std::move(child));
}

template <class T>
double EnvProd<T>::start() const {
    return child_start(*child);
}

template <class T>
double EnvProd<T>::end() const {
    return child_end(*child);
}

template <class T>
bool EnvProd<T>::is_complex() const {
    if constexpr (kComplex) return true;
    return child_is_complex(*child);
}

template <class T>
std::string EnvProd<T>::repr() const {
    return child_repr("EnvProd(", *child);
}

template <class T>
EnvPtr EnvProd<T>::mul(const Complex& c) const {
    // The constants are folded into one factor over the same child, so repeated multiplication
    // does not stack product nodes: a real factor 2 times 3+4i passes on 6+8i.
    if constexpr (kComplex)
        return make_complex_prod(child, cmul(c, factor));
    else
        return make_complex_prod(child, Complex(c.real() * factor, c.imag() * factor));
}

template <class T>
EnvPtr EnvProd<T>::mul(const float& x) const {
    if constexpr (kComplex)
        return make_complex_prod(child, cscale(factor, x));
    else
        return make_real_prod(child, factor * x);
}

template <class T>
EnvPtr EnvProd<T>::shift(const double& dt) const {
    // The child takes the shift and the same factor is wrapped around the result, since a constant
    // does not depend on time.
    EnvPtr shifted = ask_child(*child, [&](const AbstractEnvelope& c) { return c.shift(dt); });
    if constexpr (kComplex)
        return make_complex_prod(std::move(shifted), factor);
    else
        return make_real_prod(std::move(shifted), factor);
}

template <class T>
SampledWave<float> EnvProd<T>::sample_real(WalkContext& walk, double offset) const {
    if constexpr (kComplex) {
        throw std::runtime_error("COMPLEX EnvProd should not call real_time_func!");
    } else {
        SampledWave<float> w = sample_child_real(walk, *child, offset);
        w.array->scale_by(factor);
        return w;
    }
}

template <class T>
SampledWave<Complex> EnvProd<T>::sample_complex(WalkContext& walk, double offset) const {
    SampledWave<Complex> w = sample_child_complex(walk, *child, offset);
    if constexpr (kComplex)
        w.array->scale_by(factor);
    else
        w.array->scale_by_real(factor);
    return w;
}

template <class T>
NodeRecord EnvProd<T>::serialize() const {
    NodeRecord r;
    // The flag precedes the factor because it decides whether one float or two follow.
    ByteWriter(r.bytes).put(type_code).put_bool(kComplex).put(factor);
    r.children = record_links(*this);
    return r;
}


// The templates above are defined only here, so these instantiations supply the code that the
// header's extern declarations promise.
template class EnvProd<float>;
template class EnvProd<Complex>;

}  // namespace vandrel
