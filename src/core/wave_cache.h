#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/cache_records.h"
#include "core/env_feature.h"
#include "core/grid_split.h"
#include "core/lazy_array.h"
#include "core/quanta.h"

namespace vandrel {

template <class T>
using ShapeTable = std::unordered_map<EnvFeature, SamplesPtr<T>, EnvFeature::Hash>;

// Hash of names that accepts string views, so a lookup copies no string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

// Normalised shapes of primitives for one resolution, keyed by name,
// sub-sample offset (in time quanta) and EnvFeature. REAL and COMPLEX shapes
// are kept in separate tables. Entries are never evicted. The state of a
// decode in progress is not kept here but in its WalkContext.
class WaveCache {
public:
    explicit WaveCache(double resolution);
    // A cache is one object: a copy would share its identity (serial) while
    // its entries go their own way.
    WaveCache(const WaveCache&) = delete;
    WaveCache& operator=(const WaveCache&) = delete;

    template <class T>
    using OffsetMap = std::unordered_map<std::int64_t, std::shared_ptr<ShapeTable<T>>>;
    template <class T>
    using NameMap = std::unordered_map<std::string, OffsetMap<T>, NameHash, std::equal_to<>>;

    double resolution() const { return step_.resolution; }
    // Tells this cache object apart from every other one made by this
    // process, also from a later cache at the same address.
    std::uint64_t serial() const { return serial_; }
    // The grid step rounded to whole quanta. It divides the times of the
    // grid split only where the step is whole (see GridStep).
    std::int64_t resolution_quanta() const { return step_.whole_quanta; }
    const GridStep& step() const { return step_; }

    // The shape of a primitive starting at time t: the stored samples and the
    // grid time of sample 0. On a miss, make(x) computes the samples for the
    // sub-sample offset x and they are stored under (name, offset, features).
    template <class T, class Make>
    std::pair<SamplesPtr<T>, double> shape(std::string_view name,
                                           const std::shared_ptr<const FeatureVector>& features,
                                           double t, Make&& make);

    // The COMPLEX shape stored under (name, offset 0, features), for shapes
    // that place themselves on the grid without a sub-sample offset.
    template <class Make>
    SamplesPtr<Complex> whole_shape(std::string_view name,
                                    const std::shared_ptr<const FeatureVector>& features,
                                    Make&& make);

    std::string repr() const;

    const NameMap<float>& real_cache() const { return real_cache_; }
    const NameMap<Complex>& complex_cache() const { return complex_cache_; }
    // What objects outside the cache keep about it; told when it goes. The
    // cache is meant to hold only shapes: these are weak links, which
    // neither its repr nor any lookup sees.
    CacheRecords& records() { return records_; }

private:
    // Remembers recent shape lookups by the identity of the features vector
    // (which it keeps alive, so the address cannot be reused), the offset and
    // the name. Trains of one pulse at many positions hit here and skip the
    // string and vector hashing of the full lookup.
    template <class T>
    struct Recent {
        const FeatureVector* features = nullptr;
        std::int64_t offset = 0;
        std::shared_ptr<const FeatureVector> pin;
        std::string name;
        SamplesPtr<T> samples;
    };
    static constexpr std::size_t kRecent = 128;

    template <class T>
    NameMap<T>& table_of();
    // The ShapeTable under (name, offset), both levels made on first use.
    template <class T>
    std::shared_ptr<ShapeTable<T>> table_at(std::string_view name, std::int64_t offset);
    // The samples under (name, offset, features), through the memo of recent
    // lookups; make() computes them when the table has none.
    template <class T, class Make>
    SamplesPtr<T> remembered(std::string_view name,
                             const std::shared_ptr<const FeatureVector>& features,
                             std::int64_t offset, Make&& make);
    template <class T>
    Recent<T>& recent_slot(const FeatureVector* features, std::int64_t offset);

    GridStep step_;
    std::uint64_t serial_;
    NameMap<float> real_cache_;
    NameMap<Complex> complex_cache_;
    Recent<float> real_recent_[kRecent];
    Recent<Complex> complex_recent_[kRecent];
    CacheRecords records_;
};

template <>
inline WaveCache::NameMap<float>& WaveCache::table_of<float>() {
    return real_cache_;
}
template <>
inline WaveCache::NameMap<Complex>& WaveCache::table_of<Complex>() {
    return complex_cache_;
}

template <class T>
WaveCache::Recent<T>& WaveCache::recent_slot(const FeatureVector* features, std::int64_t offset) {
    // Consecutive offsets of one shape land in consecutive slots.
    const auto h = (reinterpret_cast<std::uintptr_t>(features) >> 4) * 0x9e3779b97f4a7c15ull +
                   static_cast<std::uintptr_t>(offset);
    if constexpr (std::is_same_v<T, Complex>)
        return complex_recent_[h % kRecent];
    else
        return real_recent_[h % kRecent];
}

template <class T>
std::shared_ptr<ShapeTable<T>> WaveCache::table_at(std::string_view name, std::int64_t offset) {
    auto& names = table_of<T>();
    auto it = names.find(name);
    if (it == names.end()) it = names.emplace(std::string(name), OffsetMap<T>{}).first;
    auto& offsets = it->second;
    auto ot = offsets.find(offset);
    if (ot == offsets.end()) ot = offsets.emplace(offset, std::make_shared<ShapeTable<T>>()).first;
    return ot->second;
}

template <class T, class Make>
SamplesPtr<T> WaveCache::remembered(std::string_view name,
                                    const std::shared_ptr<const FeatureVector>& features,
                                    std::int64_t offset, Make&& make) {
    Recent<T>& recent = recent_slot<T>(features.get(), offset);
    if (recent.features == features.get() && recent.offset == offset && recent.name == name)
        return recent.samples;
    auto table = table_at<T>(name, offset);
    const EnvFeature key{features};
    auto it = table->find(key);
    if (it == table->end()) it = table->emplace(key, make()).first;
    recent.samples = it->second;
    recent.name.assign(name);
    recent.pin = features;
    recent.features = features.get();
    recent.offset = offset;
    return it->second;
}

template <class T, class Make>
std::pair<SamplesPtr<T>, double> WaveCache::shape(
    std::string_view name, const std::shared_ptr<const FeatureVector>& features, double t,
    Make&& make) {
    const GridSplit g = grid_split(t, step_);
    const double x = static_cast<double>(g.rem) * kTimeQuantum;
    SamplesPtr<T> samples = remembered<T>(name, features, g.rem, [&] { return make(x); });
    return {std::move(samples), static_cast<double>(g.whole) * step_.resolution};
}

template <class Make>
SamplesPtr<Complex> WaveCache::whole_shape(std::string_view name,
                                           const std::shared_ptr<const FeatureVector>& features,
                                           Make&& make) {
    return remembered<Complex>(name, features, 0, make);
}

}  // namespace vandrel
