/*
 * Hashes the vector's contents, not its pointer, so equal features held in separate vectors hash
 * alike, as operator== requires.
 */
#include "core/env_feature.h"

#include <functional>

namespace vandrel {

std::size_t EnvFeature::Hash::operator()(const EnvFeature& f) const noexcept {
    const FeatureVector& v = *f.features;
    const std::hash<std::int64_t> h;
    std::uint64_t seed = h(v[0]);
    for (std::size_t i = 1; i < v.size(); ++i)
        seed ^= std::uint64_t(h(v[i])) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return static_cast<std::size_t>(seed);
}

}  // namespace vandrel
