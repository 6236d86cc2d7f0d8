#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "envelope_type.h"
#include "node_record.h"
#include "sample_math.h"
#include "sampled_wave.h"

namespace vandrel {

class AbstractEnvelope;
class WaveCache;
class ByteReader;

// Envelopes are owned only through these shared handles.
using EnvPtr = std::shared_ptr<AbstractEnvelope>;

// Root of every envelope class. Envelopes are created directly into shared
// ownership; the weak self reference lets operations hand out the object
// itself (adding 0, += on a sum).
class AbstractEnvelope : public std::enable_shared_from_this<AbstractEnvelope> {
public:
    explicit AbstractEnvelope(EnvelopeType type) : type_code(code(type)) {}
    AbstractEnvelope(const AbstractEnvelope&) = default;
    AbstractEnvelope& operator=(const AbstractEnvelope&) = delete;
    virtual ~AbstractEnvelope() = default;

    virtual double start() const = 0;
    virtual double end() const = 0;
    virtual bool is_complex() const = 0;
    virtual double duration() const { return end() - start(); }
    virtual std::string repr() const { return "AbstractEnvelope"; }
    virtual EnvPtr copy() const = 0;

    virtual EnvPtr add(const EnvPtr& other) const;
    virtual EnvPtr add(const double& z) const;
    virtual EnvPtr add_inplace(const EnvPtr& other);
    virtual EnvPtr mul(const Complex& c) const;
    virtual EnvPtr mul(const float& x) const;
    virtual EnvPtr shift(const double& dt) const;

    virtual SampledWave<float> real_time_func(WaveCache& cache, double offset) const = 0;
    virtual SampledWave<Complex> complex_time_func(WaveCache& cache, double offset) const = 0;

    virtual NodeRecord serialize() const = 0;
    // Binds this node's children from the link section of a stream.
    virtual void resolve_children(ByteReader& in, const std::vector<EnvPtr>& nodes) = 0;

    EnvelopeType type() const { return static_cast<EnvelopeType>(type_code); }
    // Composites hold children; primitives (type codes below EnvMix) do not.
    bool is_composite() const { return type_code >= code(EnvelopeType::EnvMix); }

    // A handle to this object itself; throws std::bad_weak_ptr when no
    // shared handle owns it.
    EnvPtr self() const { return std::const_pointer_cast<AbstractEnvelope>(shared_from_this()); }

    const std::uint8_t type_code;
};

}  // namespace vandrel
