#pragma once
#include <type_traits>

#include "../core/abstract_envelope.h"

namespace vandrel {

// One envelope times a constant factor: a 32-bit float (REAL) or a complex of
// two 32-bit floats (COMPLEX). Sampling only scales the child's lazy array.
template <class T>
class EnvProd : public AbstractEnvelope {
public:
    static constexpr bool kComplex = std::is_same_v<T, Complex>;

    EnvProd(EnvPtr child, T factor)
        : AbstractEnvelope(EnvelopeType::EnvProd), child(std::move(child)), factor(factor) {}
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

    SampledWave<float> real_time_func(WaveCache& cache, double offset) const override;
    SampledWave<Complex> complex_time_func(WaveCache& cache, double offset) const override;

    NodeRecord serialize() const override;
    void resolve_children(ByteReader& in, const std::vector<EnvPtr>& nodes) override;

    EnvPtr child;
    T factor;
};

using RealEnvProd = EnvProd<float>;
using ComplexEnvProd = EnvProd<Complex>;

extern template class EnvProd<float>;
extern template class EnvProd<Complex>;

}  // namespace vandrel
