#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "composite/term_list.h"
#include "composite/warm_terms.h"
#include "core/abstract_envelope.h"

namespace vandrel {

// Sum of any number of envelopes, kept flat: adding a sum splices its
// children in. Sampling accumulates every child into one fresh buffer.
class EnvSum : public AbstractEnvelope {
public:
    EnvSum() : AbstractEnvelope(EnvelopeType::EnvSum) {}
    // A copy has the same terms but remembers nothing of past decodes.
    EnvSum(const EnvSum& other) : AbstractEnvelope(other), children(other.children) {}
    ~EnvSum() override = default;

    double start() const override;
    double end() const override;
    bool is_complex() const override;
    std::string repr() const override;
    EnvPtr copy() const override;

    using AbstractEnvelope::add;
    EnvPtr add(const EnvPtr& other) const override;
    EnvPtr add_inplace(const EnvPtr& other) override;
    EnvPtr mul(const Complex& c) const override;
    EnvPtr mul(const float& x) const override;
    EnvPtr shift(const double& dt) const override;

    SampledWave<float> sample_real(WalkContext& walk, double offset) const override;
    SampledWave<Complex> sample_complex(WalkContext& walk, double offset) const override;

    NodeRecord serialize() const override;

    // Appends e's children when e is a sum, e itself otherwise: how every
    // sum-building operation keeps sums flat.
    void append(const EnvPtr& e);
    // How many children append(e) adds.
    static std::size_t pieces(const AbstractEnvelope& e);

    TermList children;

    // Where the terms lay in the last completed decode through this sum as
    // the root's sum (warm_terms.h); replaced by each such decode.
    mutable std::shared_ptr<WarmTerms> warm_terms;
    // How many in-place extensions of any sum this process has made.
    static std::uint64_t extensions();

private:
    // A new sum of op applied to each child in order.
    template <class Op>
    EnvPtr map_children(Op op) const;
};

}  // namespace vandrel
