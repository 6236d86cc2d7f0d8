#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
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
//
// Both kinds are kept within a budget of bytes, least recently used first
// out: a stream can reach sums under as many distinct offsets, and carriers
// with as many distinct frequencies, as it has links, and keeping every one
// until the decode ends would make the memo grow with the unfolded tree
// rather than with what was asked. What has gone out is made again where it
// is asked for again (a sum measures itself, a ramp is computed), which
// gives the same values; the entry used last always stays, so a repeated
// one is never made twice in a row.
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
        // How many levels below the sum's own the deepest path under it
        // reaches when every path is walked.
        int below = 0;
        std::vector<double, ScratchAllocator<double>> t0s;
        std::vector<std::size_t, ScratchAllocator<std::size_t>> sizes;
        // Children whose wave is a buffer made afresh by a sum below them.
        std::vector<std::uint8_t, ScratchAllocator<std::uint8_t>> fresh;
        // The waves of the first children as sampled while measuring (each a
        // LazyArray of the sum's sample kind), which adding them reads and
        // never changes: every lookup behind them would give the same.
        std::vector<std::shared_ptr<void>> held;

        std::size_t bytes() const {
            return sizeof(SumMeasure) + t0s.capacity() * sizeof(double) +
                   sizes.capacity() * sizeof(std::size_t) + fresh.capacity() +
                   held.capacity() * (sizeof(std::shared_ptr<void>) + kWaveBytes);
        }
        // A held wave and its multiplier list, in the node pool.
        static constexpr std::size_t kWaveBytes = 128;
    };
    using Measure = std::shared_ptr<const SumMeasure>;

    // Bytes each kind may hold beyond the entry used last.
    static constexpr std::size_t kSumBudget = 2u << 20;
    static constexpr std::size_t kRampBudget = 2u << 20;

    static SumKey sum_key(const void* node, double offset, bool complex) {
        return SumKey{node, std::bit_cast<std::uint64_t>(offset), complex};
    }
    // The measurement, held by the caller for as long as it uses it.
    Measure find(const SumKey& key) { return sums_.find(key); }
    Measure store(const SumKey& key, SumMeasure m) {
        const std::size_t bytes = m.bytes();
        return sums_.put(key, std::make_shared<const SumMeasure>(std::move(m)), bytes);
    }

    // A carrier ramp of `count` samples for frequency bits `df_bits`, made by
    // make() when it is not at hand.
    template <class Make>
    SamplesPtr<Complex> ramp(double df, std::size_t count, Make&& make) {
        const RampKey key{std::bit_cast<std::uint64_t>(df), count};
        if (SamplesPtr<Complex> known = ramps_.find(key)) return known;
        SamplesPtr<Complex> made = make();
        const std::size_t bytes = made->capacity() * sizeof(Complex);
        return ramps_.put(key, std::move(made), bytes);
    }

    // Bytes held now, for tests and benchmarks.
    std::size_t sum_bytes() const { return sums_.bytes(); }
    std::size_t ramp_bytes() const { return ramps_.bytes(); }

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

    // Shared values by key, least recently used first out once their bytes
    // pass the budget; the entry used last is never put out.
    template <class Key, class Hash, class Value, std::size_t Budget>
    class Recent {
    public:
        Value find(const Key& key) {
            const auto it = map_.find(key);
            if (it == map_.end()) return nullptr;
            order_.splice(order_.end(), order_, it->second.at);
            return it->second.value;
        }
        Value put(const Key& key, Value value, std::size_t bytes) {
            const std::size_t cost = bytes + kEntryBytes;
            auto [it, added] = map_.try_emplace(key);
            if (!added) {
                bytes_ -= it->second.bytes;
                order_.splice(order_.end(), order_, it->second.at);
            } else {
                order_.push_back(key);
                it->second.at = std::prev(order_.end());
            }
            it->second.value = value;
            it->second.bytes = cost;
            bytes_ += cost;
            while (bytes_ > Budget && order_.size() > 1) {
                const auto old = map_.find(order_.front());
                bytes_ -= old->second.bytes;
                map_.erase(old);
                order_.pop_front();
            }
            return value;
        }
        std::size_t bytes() const { return bytes_; }

    private:
        // Beside each value: its map and list nodes, the shared pointer's
        // block and the headers of its allocations.
        static constexpr std::size_t kEntryBytes = 192;
        struct Entry {
            Value value;
            std::size_t bytes = 0;
            typename std::list<Key>::iterator at;
        };
        std::unordered_map<Key, Entry, Hash> map_;
        std::list<Key> order_;
        std::size_t bytes_ = 0;
    };

    Recent<SumKey, SumKeyHash, Measure, kSumBudget> sums_;
    Recent<RampKey, RampKeyHash, SamplesPtr<Complex>, kRampBudget> ramps_;
    std::vector<std::function<void()>> commits_;
};

}  // namespace vandrel
