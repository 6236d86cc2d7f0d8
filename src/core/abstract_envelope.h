#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/envelope_type.h"
#include "core/node_record.h"
#include "core/ref.h"
#include "core/sample_math.h"
#include "core/sampled_wave.h"

namespace vandrel {

class AbstractEnvelope;
class WaveCache;
class WalkContext;

// Envelopes are owned only through these counted handles.
using EnvPtr = Ref<AbstractEnvelope>;

// Root of every envelope class. Each envelope counts its own handles and
// lives in the node pool, so a handle is one pointer and any operation can
// hand out the object itself (adding 0, += on a sum). Create envelopes with
// make_node.
class AbstractEnvelope {
public:
    explicit AbstractEnvelope(EnvelopeType type) : type_code(code(type)) {}
    // A copy is a new object: it starts without handles.
    AbstractEnvelope(const AbstractEnvelope& other) : type_code(other.type_code) {}
    AbstractEnvelope& operator=(const AbstractEnvelope&) = delete;
    virtual ~AbstractEnvelope() = default;

    static void* operator new(std::size_t bytes);
    static void operator delete(void* p, std::size_t bytes) noexcept;

    // Handle counting. A count that reaches its maximum stays there and the
    // object is then never destroyed, rather than wrapping around.
    void retain() const noexcept {
        std::uint32_t n = refs_.load(std::memory_order_relaxed);
        do {
            if (n == kPinned) return;
        } while (!refs_.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
    }
    void release() const noexcept {
        std::uint32_t n = refs_.load(std::memory_order_relaxed);
        do {
            if (n == kPinned) return;
        } while (!refs_.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel));
        if (n == 1) delete this;
    }
    // How many handles hold the object (the maximum once pinned). A count of
    // 1 seen from the one handle being followed means no other holds it.
    std::uint32_t use_count() const noexcept { return refs_.load(std::memory_order_relaxed); }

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

    // Sampling entry points: each starts a walk of its own through this
    // node's tree (primitives, which hold no tree, override them instead).
    virtual SampledWave<float> real_time_func(WaveCache& cache, double offset) const;
    virtual SampledWave<Complex> complex_time_func(WaveCache& cache, double offset) const;
    // Sampling as one step of a walk, whose state comes along: how a
    // composite samples its children and decoding samples the root. By
    // default, the node's entry point with the walk's cache.
    virtual SampledWave<float> sample_real(WalkContext& walk, double offset) const;
    virtual SampledWave<Complex> sample_complex(WalkContext& walk, double offset) const;

    virtual NodeRecord serialize() const = 0;

    EnvelopeType type() const { return static_cast<EnvelopeType>(type_code); }
    // Composites hold children; primitives do not.
    bool is_composite() const { return is_composite_code(type_code); }

    // A handle to this object itself.
    EnvPtr self() const { return EnvPtr(const_cast<AbstractEnvelope*>(this)); }

private:
    static constexpr std::uint32_t kPinned = ~std::uint32_t{0};
    mutable std::atomic<std::uint32_t> refs_{0};

public:
    const std::uint8_t type_code;
};

// A new envelope of class T, owned by the returned handle.
template <class T, class... Args>
Ref<T> make_node(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

}  // namespace vandrel
