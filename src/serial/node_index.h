#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/scratch_arena.h"

namespace vandrel {

class AbstractEnvelope;

// Node addresses to their stream indices, by open addressing: the writer's
// map of the nodes that several links may reach. The writer enters only
// those, so a train of millions of nodes that share one pulse hashes that
// pulse and little else.
class NodeIndex {
public:
    static constexpr std::uint32_t kAbsent = ~std::uint32_t{0};

    std::uint32_t find(const AbstractEnvelope* p) const {
        if (slots_.empty()) return kAbsent;
        for (std::size_t i = home(p);; i = (i + 1) & mask()) {
            if (slots_[i].node == p) return slots_[i].index;
            if (!slots_[i].node) return kAbsent;
        }
    }

    // p must not be in the map yet.
    void insert(const AbstractEnvelope* p, std::uint32_t index) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        std::size_t i = home(p);
        while (slots_[i].node) i = (i + 1) & mask();
        slots_[i] = {p, index};
        ++count_;
    }

private:
    struct Slot {
        const AbstractEnvelope* node = nullptr;
        std::uint32_t index = 0;
    };

    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t home(const AbstractEnvelope* p) const {
        // Fibonacci hashing of the address; its top bits pick the slot.
        const std::uint64_t h = (reinterpret_cast<std::uintptr_t>(p) >> 3) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> (64 - bits_));
    }

    void grow() {
        Slots old;
        old.swap(slots_);
        bits_ = old.empty() ? 4 : bits_ + 1;
        slots_.assign(std::size_t{1} << bits_, Slot{});
        count_ = 0;
        for (const Slot& s : old)
            if (s.node) insert(s.node, s.index);
    }

    using Slots = std::vector<Slot, ScratchAllocator<Slot>>;
    Slots slots_;
    std::size_t count_ = 0;
    unsigned bits_ = 0;
};

}  // namespace vandrel
