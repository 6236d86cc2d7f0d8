#pragma once
#include <type_traits>

#include "core/abstract_envelope.h"

namespace vandrel {

// What the two product classes share: the child, and whether the factor is
// complex. The product classes share the type code EnvProd; this flag, which
// the stream records as well, tells them apart.
class EnvProdBase : public AbstractEnvelope {
public:
    const bool complex_factor;
    EnvPtr child;

protected:
    EnvProdBase(EnvPtr child, bool complex_factor)
        : AbstractEnvelope(EnvelopeType::EnvProd),
          complex_factor(complex_factor),
          child(std::move(child)) {}
    EnvProdBase(const EnvProdBase&) = default;
};

// One envelope times a constant factor: a 32-bit float (REAL) or a complex of
// two 32-bit floats (COMPLEX). Sampling only scales the child's lazy array.
template <class T>
class EnvProd : public EnvProdBase {
public:
    static constexpr bool kComplex = std::is_same_v<T, Complex>;

    EnvProd(EnvPtr child, T factor) : EnvProdBase(std::move(child), kComplex), factor(factor) {}
    EnvProd(const EnvProd&) = default;
    ~EnvProd() override;

    double start() const override;
    double end() const override;
    bool is_complex() const override;
    std::string repr() const override;
    EnvPtr copy() const override;

    EnvPtr mul(const Complex& c) const override;
    EnvPtr mul(const float& x) const override;
    EnvPtr shift(const double& dt) const override;

    SampledWave<float> sample_real(WalkContext& walk, double offset) const override;
    SampledWave<Complex> sample_complex(WalkContext& walk, double offset) const override;

    NodeRecord serialize() const override;

    T factor;
};

using RealEnvProd = EnvProd<float>;
using ComplexEnvProd = EnvProd<Complex>;

extern template class EnvProd<float>;
extern template class EnvProd<Complex>;

}  // namespace vandrel
