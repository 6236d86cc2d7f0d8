#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vandrel {

// Where the terms of a sum lie in its buffer, sorted by first sample, so
// that the terms reaching a range of samples are found without visiting
// the others. Each term takes 16 bytes: its first sample, its length and
// its position among the sum's children; a small tree of the largest end
// over blocks of terms lets a query skip every block that ends before the
// range, so a long term early in the sum does not make later queries scan.
class TermIndex {
public:
    struct Term {
        std::int64_t at;
        std::uint32_t size;
        std::uint32_t child;
    };

    // Terms given in child order: first sample and length of each. Returns
    // false (and indexes nothing) when a length or the number of terms does
    // not fit the compact entry.
    template <class Starts, class Sizes>
    bool build(std::size_t count, const Starts& start_of, const Sizes& sizes);

    // Every term that has at least one sample in [lo, hi), in child order.
    void overlapping(std::int64_t lo, std::int64_t hi, std::vector<Term>& out) const;

    std::size_t bytes() const;
    // Indexes nothing and gives its memory back.
    void release() noexcept;

private:
    void build_levels();

    static constexpr std::size_t kFan = 64;
    std::vector<Term> terms_;
    // levels_[0][b] is the largest end (at + size) of terms block b of kFan
    // terms; levels_[k + 1] is the same over blocks of levels_[k].
    std::vector<std::vector<std::int64_t>> levels_;
};

template <class Starts, class Sizes>
bool TermIndex::build(std::size_t count, const Starts& start_of, const Sizes& sizes) {
    terms_.clear();
    levels_.clear();
    if (count > UINT32_MAX) return false;
    terms_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t size = sizes[i];
        if (size > UINT32_MAX) {
            terms_.clear();
            return false;
        }
        terms_.push_back(Term{static_cast<std::int64_t>(start_of(i)),
                              static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(i)});
    }
    build_levels();
    return true;
}

}  // namespace vandrel
