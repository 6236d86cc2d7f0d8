#include "composite/term_index.h"

#include <algorithm>

namespace vandrel {

void TermIndex::build_levels() {
    // Trains are mostly built in time order; sorting is skipped for them.
    const auto by_start = [](const Term& a, const Term& b) {
        return a.at < b.at || (a.at == b.at && a.child < b.child);
    };
    if (!std::is_sorted(terms_.begin(), terms_.end(), by_start))
        std::sort(terms_.begin(), terms_.end(), by_start);
    std::vector<std::int64_t> level;
    level.reserve(terms_.size() / kFan + 1);
    for (std::size_t b = 0; b < terms_.size(); b += kFan) {
        std::int64_t end = INT64_MIN;
        for (std::size_t i = b; i < std::min(b + kFan, terms_.size()); ++i)
            end = std::max(end, terms_[i].at + std::int64_t(terms_[i].size));
        level.push_back(end);
    }
    levels_.push_back(std::move(level));
    while (levels_.back().size() > 1) {
        const auto& below = levels_.back();
        std::vector<std::int64_t> up;
        up.reserve(below.size() / kFan + 1);
        for (std::size_t b = 0; b < below.size(); b += kFan)
            up.push_back(*std::max_element(below.begin() + b,
                                           below.begin() + std::min(b + kFan, below.size())));
        levels_.push_back(std::move(up));
    }
}

void TermIndex::overlapping(std::int64_t lo, std::int64_t hi,
                            std::vector<Term>& out) const {
    out.clear();
    if (terms_.empty() || lo >= hi) return;
    // Terms starting before hi form a prefix of the sorted terms.
    const auto past = std::partition_point(terms_.begin(), terms_.end(),
                                           [&](const Term& t) { return t.at < hi; });
    const std::size_t n = static_cast<std::size_t>(past - terms_.begin());
    if (n == 0) return;
    // Descends from the top level into every block, among the first n
    // terms, whose largest end lies after lo.
    const auto visit = [&](auto&& self, std::size_t level, std::size_t block) -> void {
        if (level == 0) {
            const std::size_t first = block * kFan;
            for (std::size_t i = first; i < std::min(first + kFan, n); ++i)
                if (terms_[i].at + std::int64_t(terms_[i].size) > lo && terms_[i].size > 0)
                    out.push_back(terms_[i]);
            return;
        }
        // Blocks of level - 1 that lie in this block and hold one of the
        // first n terms.
        std::size_t span = kFan;
        for (std::size_t k = 1; k < level; ++k) span *= kFan;
        const std::size_t first = block * kFan;
        const std::size_t last = std::min(first + kFan, (n + span - 1) / span);
        for (std::size_t b = first; b < last; ++b)
            if (levels_[level - 1][b] > lo) self(self, level - 1, b);
    };
    visit(visit, levels_.size(), 0);
    std::sort(out.begin(), out.end(),
              [](const Term& a, const Term& b) { return a.child < b.child; });
}

std::size_t TermIndex::bytes() const {
    std::size_t b = terms_.capacity() * sizeof(Term);
    for (const auto& l : levels_) b += l.capacity() * sizeof(std::int64_t);
    return b;
}

void TermIndex::release() noexcept {
    std::vector<Term>().swap(terms_);
    std::vector<std::vector<std::int64_t>>().swap(levels_);
}

}  // namespace vandrel
