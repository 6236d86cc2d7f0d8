#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vandrel {

using FeatureVector = std::vector<std::int64_t>;

// A primitive's quantised shape parameters: the innermost key of the shape
// cache. It shares the envelope's vector instead of copying it.
struct EnvFeature {
    std::shared_ptr<const FeatureVector> features;

    bool operator==(const EnvFeature& other) const {
        return features == other.features || *features == *other.features;
    }

    // Hash-combining over the elements in order; the vector is never empty.
    struct Hash {
        std::size_t operator()(const EnvFeature& f) const noexcept;
    };
};

}  // namespace vandrel
