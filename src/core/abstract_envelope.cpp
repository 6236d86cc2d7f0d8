#include "core/abstract_envelope.h"

#include <stdexcept>

#include "core/node_pool.h"
#include "core/walk_context.h"
#include "core/wave_cache.h"

namespace vandrel {

// Every envelope lives in the node pool; the virtual destructor passes the
// size of the most derived class back.
void* AbstractEnvelope::operator new(std::size_t bytes) { return detail::pool_allocate(bytes); }
void AbstractEnvelope::operator delete(void* p, std::size_t bytes) noexcept {
    detail::pool_deallocate(p, bytes);
}

// The defaults that build composites (add of an envelope, mul, shift) are
// part of the algebra: src/composite/algebra_defaults.cpp defines them.

EnvPtr AbstractEnvelope::add(const double& z) const {
    if (z == 0.0) return self();
    throw std::invalid_argument("Cannot add a non-zero constant to an envelope");
}

EnvPtr AbstractEnvelope::add_inplace(const EnvPtr& other) { return add(other); }

SampledWave<float> AbstractEnvelope::real_time_func(WaveCache& cache, double offset) const {
    WalkContext walk(cache);
    return sample_real(walk, offset);
}

SampledWave<Complex> AbstractEnvelope::complex_time_func(WaveCache& cache, double offset) const {
    WalkContext walk(cache);
    return sample_complex(walk, offset);
}

SampledWave<float> AbstractEnvelope::sample_real(WalkContext& walk, double offset) const {
    return real_time_func(walk.cache, offset);
}

SampledWave<Complex> AbstractEnvelope::sample_complex(WalkContext& walk, double offset) const {
    return complex_time_func(walk.cache, offset);
}

}  // namespace vandrel
