#pragma once
#include "core/abstract_envelope.h"

namespace vandrel {

// One envelope delayed by dt: adds dt to the time offset and lets the child
// sample itself, so the child's cache lookup resolves the sub-sample offset.
class EnvShift : public AbstractEnvelope {
public:
    EnvShift(EnvPtr child, double dt)
        : AbstractEnvelope(EnvelopeType::EnvShift), child(std::move(child)), dt(dt) {}
    EnvShift(const EnvShift&) = default;
    ~EnvShift() override;

    double start() const override;
    double end() const override;
    bool is_complex() const override;
    std::string repr() const override;
    EnvPtr copy() const override;
    EnvPtr shift(const double& d) const override;

    SampledWave<float> sample_real(WalkContext& walk, double offset) const override;
    SampledWave<Complex> sample_complex(WalkContext& walk, double offset) const override;

    NodeRecord serialize() const override;

    EnvPtr child;
    double dt;
};

}  // namespace vandrel
