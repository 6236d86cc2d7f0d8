#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/lazy_array.h"
#include "core/scratch_arena.h"

namespace vandrel {

// What one decode has already worked out and may reuse within that decode:
// the measurement of each sum (its children's first sample times and lengths)
// at each time offset, and the carrier ramps made for a child whose length
// differs from the carrier's cached one. Decoding is meant to keep nothing
// between calls; this memo lives for one decode only and never enters the
// WaveCache, so nothing observable changes: a measured sum was looked up
// through at exactly that offset, and repeating those lookups would only hit.
class WalkMemo {
public:
    // One sum as measured at one time offset, for one sample kind.
    struct SumKey {
        const void* node;
        std::uint64_t offset_bits;
        bool complex;
        bool operator==(const SumKey&) const = default;
    };
    struct SumMeasure {
        double t_min = 0.0;
        std::size_t total = 0;
        std::vector<double, ScratchAllocator<double>> t0s;
        std::vector<std::size_t, ScratchAllocator<std::size_t>> sizes;
        // Children whose wave is a buffer made afresh by a sum below them.
        std::vector<std::uint8_t, ScratchAllocator<std::uint8_t>> fresh;
    };

    static SumKey sum_key(const void* node, double offset, bool complex) {
        return SumKey{node, std::bit_cast<std::uint64_t>(offset), complex};
    }
    const SumMeasure* find(const SumKey& key) const {
        const auto it = sums_.find(key);
        return it == sums_.end() ? nullptr : &it->second;
    }
    // Elements stay where they are when others are added.
    const SumMeasure& store(const SumKey& key, SumMeasure m) {
        return sums_.insert_or_assign(key, std::move(m)).first->second;
    }

    // A carrier ramp of `count` samples for frequency bits `df_bits`, made by
    // make() the first time it is asked for.
    template <class Make>
    SamplesPtr<Complex> ramp(double df, std::size_t count, Make&& make) {
        const RampKey key{std::bit_cast<std::uint64_t>(df), count};
        auto it = ramps_.find(key);
        if (it == ramps_.end()) it = ramps_.emplace(key, make()).first;
        return it->second;
    }

    // Work to do once the decode has returned its result without error.
    void on_success(std::function<void()> f) { commits_.push_back(std::move(f)); }
    void succeeded() {
        for (auto& f : commits_) f();
        commits_.clear();
    }

private:
    struct SumKeyHash {
        std::size_t operator()(const SumKey& k) const noexcept {
            const auto p = reinterpret_cast<std::uintptr_t>(k.node);
            return (p * 0x9e3779b97f4a7c15ull) ^ (k.offset_bits + 0x632be59bd9b4e019ull +
                                                  (p << 6) + (p >> 2)) ^
                   static_cast<std::size_t>(k.complex);
        }
    };
    struct RampKey {
        std::uint64_t df_bits;
        std::size_t count;
        bool operator==(const RampKey&) const = default;
    };
    struct RampKeyHash {
        std::size_t operator()(const RampKey& k) const noexcept {
            return (k.df_bits * 0x9e3779b97f4a7c15ull) ^ k.count;
        }
    };
    std::unordered_map<SumKey, SumMeasure, SumKeyHash> sums_;
    std::unordered_map<RampKey, SamplesPtr<Complex>, RampKeyHash> ramps_;
    std::vector<std::function<void()>> commits_;
};

}  // namespace vandrel
