#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "env_feature.h"
#include "lazy_array.h"

namespace vandrel {

// Time quantum in which cache keys, window bounds and most shape features
// are counted.
inline constexpr double kTimeQuantum = 1e-5;

template <class T>
using ShapeTable = std::unordered_map<EnvFeature, SamplesPtr<T>, EnvFeature::Hash>;

template <class T>
struct CacheSlot {
    std::shared_ptr<ShapeTable<T>> table;  // never null
    double t0;                             // grid time of sample 0
    double x;                              // sub-sample offset of the looked-up time
};

// Hash of names that accepts string views, so a lookup copies no string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

// Normalised shapes of primitives for one resolution, keyed by name,
// sub-sample offset (in time quanta) and EnvFeature. REAL and COMPLEX shapes
// are kept in separate tables. Entries are never evicted.
class WaveCache {
public:
    explicit WaveCache(double resolution);

    template <class T>
    using OffsetMap = std::unordered_map<std::int64_t, std::shared_ptr<ShapeTable<T>>>;
    template <class T>
    using NameMap = std::unordered_map<std::string, OffsetMap<T>, NameHash, std::equal_to<>>;

    double resolution() const { return resolution_; }
    std::int64_t resolution_quanta() const { return resolution_quanta_; }

    CacheSlot<float> lookup_real(std::string_view name, double t);
    CacheSlot<Complex> lookup_complex(std::string_view name, double t);
    std::shared_ptr<ShapeTable<Complex>> lookup_complex_whole(std::string_view name);

    template <class T>
    CacheSlot<T> lookup(std::string_view name, double t);

    std::string repr() const;

    const NameMap<float>& real_cache() const { return real_cache_; }
    const NameMap<Complex>& complex_cache() const { return complex_cache_; }

private:
    template <class T>
    NameMap<T>& table_of();

    double resolution_;
    std::int64_t resolution_quanta_;
    NameMap<float> real_cache_;
    NameMap<Complex> complex_cache_;
};

// Splits a time into a grid time and a sub-sample offset: the number of
// whole grid steps is truncated toward zero, so for negative times the
// offset is negative or zero and the grid time lies at or after t.
struct GridSplit {
    std::int64_t whole;
    std::int64_t rem;
};
GridSplit grid_split(double t, std::int64_t resolution_quanta);

template <>
inline WaveCache::NameMap<float>& WaveCache::table_of<float>() { return real_cache_; }
template <>
inline WaveCache::NameMap<Complex>& WaveCache::table_of<Complex>() { return complex_cache_; }

template <class T>
CacheSlot<T> WaveCache::lookup(std::string_view name, double t) {
    const GridSplit g = grid_split(t, resolution_quanta_);
    auto& names = table_of<T>();
    auto it = names.find(name);
    if (it == names.end()) it = names.emplace(std::string(name), OffsetMap<T>{}).first;
    auto& offsets = it->second;
    auto ot = offsets.find(g.rem);
    if (ot == offsets.end())
        ot = offsets.emplace(g.rem, std::make_shared<ShapeTable<T>>()).first;
    return CacheSlot<T>{ot->second, static_cast<double>(g.whole) * resolution_,
                        static_cast<double>(g.rem) * kTimeQuantum};
}

}  // namespace vandrel
