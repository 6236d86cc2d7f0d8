#include "batch/split.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "composite/env_sum.h"
#include "composite/factories.h"
#include "shapes/rect.h"

namespace vandrel {

namespace {

[[noreturn]] void throw_cut() {
    throw std::runtime_error("Block can not cover the envelope! Block edge falls in env duration.");
}

[[noreturn]] void throw_unplaced() { throw std::runtime_error("There is env not in any block!"); }

using Blocks = std::vector<Ref<EnvSum>>;

// Places one piece in every block that holds it whole; a block edge strictly
// inside the piece is an error. Tests the piece against every block, so it
// serves blocks in any order, overlapping or inverted.
void place_by_scan(const EnvPtr& piece, const std::vector<double>& starts,
                   const std::vector<double>& ends, Blocks& blocks) {
    if (blocks.empty()) throw_unplaced();
    const double ps = piece->start();
    const double pe = piece->end();
    bool placed = false;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (ps >= starts[i] && pe <= ends[i]) {
            blocks[i]->append(piece);
            placed = true;
        } else if ((starts[i] > ps && pe > starts[i]) || (ends[i] > ps && pe > ends[i])) {
            throw_cut();
        }
    }
    if (!placed) throw_unplaced();
}

// Blocks given in time order: starts[0] <= ends[0] <= starts[1] <= ends[1]
// <= ..., so none is inverted, neighbours at most touch, and no edge is NaN.
// Their edges then form one non-decreasing sequence, and binary search finds
// the outcome that the scan above would reach for a piece:
//  - a block that holds the piece has no edge strictly inside it (that would
//    contradict starts[i] <= ps and pe <= ends[i]), so the scan fails with the
//    edge error exactly when some edge lies in (ps, pe): the first edge above
//    ps is the only candidate;
//  - the blocks with starts[i] <= ps form a prefix and those with
//    pe <= ends[i] a suffix, so the blocks that hold the piece are one run
//    [lo, hi), filled in that order as the scan does. The run is longer than
//    one block only for a piece of zero length (or an inverted one) on
//    touching edges or on blocks of zero length.
class OrderedBlocks {
public:
    // Empty when the blocks are not in time order.
    static std::optional<OrderedBlocks> make(const std::vector<double>& starts,
                                             const std::vector<double>& ends) {
        OrderedBlocks blocks;
        blocks.edges_.reserve(2 * starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (!(starts[i] <= ends[i])) return std::nullopt;
            if (i > 0 && !(ends[i - 1] <= starts[i])) return std::nullopt;
            blocks.edges_.push_back(starts[i]);
            blocks.edges_.push_back(ends[i]);
        }
        return blocks;
    }

    void place(const EnvPtr& piece, Blocks& blocks) {
        if (blocks.empty()) throw_unplaced();
        const double ps = piece->start();
        const double pe = piece->end();
        // Every comparison with NaN is false: such a piece fits no block and
        // no edge cuts it, so the scan never places it. The searches below
        // would not see that.
        if (std::isnan(ps) || std::isnan(pe)) throw_unplaced();
        const std::size_t m = edges_.size();
        const std::size_t j = first_above(ps);
        if (j < m && edges_[j] < pe) throw_cut();
        // k: the first edge >= pe. With no edge in (ps, pe) that is j when
        // pe > ps; otherwise it lies at or before j.
        const std::size_t k =
            pe > ps
                ? j
                : static_cast<std::size_t>(
                      std::lower_bound(edges_.begin(), edges_.begin() + j, pe) - edges_.begin());
        // Starts sit at even positions and ends at odd ones: hi counts the
        // starts <= ps, lo is the first block whose end is >= pe.
        const std::size_t lo = k / 2;
        const std::size_t hi = (j + 1) / 2;
        if (lo >= hi) throw_unplaced();
        for (std::size_t i = lo; i < hi; ++i) blocks[i]->append(piece);
    }

private:
    // The position of the first edge above x. Pieces in time order mostly
    // land where the previous one did, so that position is tried first.
    std::size_t first_above(double x) {
        const std::size_t m = edges_.size();
        if ((hint_ == 0 || edges_[hint_ - 1] <= x) && (hint_ == m || x < edges_[hint_]))
            return hint_;
        hint_ = static_cast<std::size_t>(std::upper_bound(edges_.begin(), edges_.end(), x) -
                                         edges_.begin());
        return hint_;
    }

    std::vector<double> edges_;
    std::size_t hint_ = 0;
};

}  // namespace

std::vector<EnvPtr> split(const EnvPtr& env, const std::vector<double>& starts,
                          const std::vector<double>& ends) {
    if (starts.size() != ends.size())
        throw std::runtime_error("starts and ends must have the same size.");
    const std::size_t n = starts.size();
    // Every comparison with a NaN edge is false, so such a block would hold
    // or cut pieces by accident of the comparisons' order (or be an empty
    // block at NaN): a NaN edge is refused before any block is built.
    const auto is_nan = [](double v) { return std::isnan(v); };
    if (std::any_of(starts.begin(), starts.end(), is_nan) ||
        std::any_of(ends.begin(), ends.end(), is_nan))
        throw std::invalid_argument("Block edges must not be NaN.");
    if (n == 1) {
        if (starts[0] > env->start() || env->end() > ends[0])
            throw std::runtime_error("Block can not cover the envelope!");
        return {env};
    }

    Blocks blocks;
    blocks.reserve(n);
    for (std::size_t i = 0; i < n; ++i) blocks.push_back(make_sum());
    // Blocks in time order (the usual case) are searched; any others are
    // scanned. Both give the same blocks and the same first error.
    std::optional<OrderedBlocks> ordered = OrderedBlocks::make(starts, ends);
    const auto place = [&](const EnvPtr& piece) {
        if (ordered)
            ordered->place(piece, blocks);
        else
            place_by_scan(piece, starts, ends, blocks);
    };
    if (env->type() == EnvelopeType::EnvSum) {
        for (const auto& piece : static_cast<const EnvSum&>(*env).children) place(piece);
    } else {
        place(env);
    }

    const bool complex = env->is_complex();
    std::vector<EnvPtr> result;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // An empty block still decodes: a zero-length, zero-amplitude pulse
        // at the block's start.
        if (blocks[i]->children.empty())
            // The block is new: filling it retires no warm record.
            blocks[i]->append(make_node<Rect>(starts[i], 0.0, 0.0f));
        EnvPtr block = blocks[i];
        if (complex && !block->is_complex()) block = block->mul(Complex(1.0f, 0.0f));
        result.push_back(std::move(block));
    }
    return result;
}

}  // namespace vandrel
