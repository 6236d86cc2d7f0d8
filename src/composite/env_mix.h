#pragma once
#include "core/abstract_envelope.h"

namespace vandrel {

// One envelope times its own carrier exp(i(-2 pi df t + phase)), a MixExp
// spanning the child. The carrier joins the child's lazy multipliers.
class EnvMix : public AbstractEnvelope {
public:
    EnvMix(EnvPtr child, double df, double phase, bool dynamical);
    // Unbound node, as the stream reader creates it before linking.
    EnvMix() : AbstractEnvelope(EnvelopeType::EnvMix) {}
    EnvMix(const EnvMix&) = default;
    ~EnvMix() override;

    double start() const override;
    double end() const override;
    bool is_complex() const override { return true; }
    std::string repr() const override;
    EnvPtr copy() const override;

    SampledWave<float> sample_real(WalkContext& walk, double offset) const override;
    SampledWave<Complex> sample_complex(WalkContext& walk, double offset) const override;

    NodeRecord serialize() const override;

    EnvPtr child;
    EnvPtr carrier;  // always a MixExp
};

}  // namespace vandrel
