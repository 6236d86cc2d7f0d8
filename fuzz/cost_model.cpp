#include "cost_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>

#include "budget_limits.h"
#include "composite/env_shift.h"
#include "core/grid_split.h"
#include "core/walk_memo.h"
#include "shapes/mix_exp.h"

namespace vandrel::fuzz {

namespace {

bool finite_span(const Info& i) { return std::isfinite(i.lo) && std::isfinite(i.hi); }

// Samples of a primitive spanning [lo, hi] on a grid of step res.
double shape_len(double lo, double hi, double res) {
    const double n = std::floor((hi - lo) / res + 0.5) + 2;
    return std::isfinite(lo) && std::isfinite(hi) && n >= 0 ? n : INFINITY;
}

void combine(const AbstractEnvelope& n, const std::vector<const Info*>& kids,
             const std::vector<double>& res, Info& r) {
    const std::uint8_t t = n.type_code;
    const double nan = std::nan("");
    if (!is_composite_code(t)) {
        r.book = kWaveBytes;
        r.lo = n.start();
        r.hi = n.end();
        if (!finite_span(r)) r.lo = r.hi = nan;
        for (std::size_t k = 0; k < res.size(); ++k) {
            const double len = shape_len(r.lo, r.hi, res[k]);
            const double first = r.lo / res[k] - 1;
            // A sum or the final pass reads the shape once per use; the
            // model fills it once per cache entry (see analyse).
            r.at[k] = {len, first, first + len + 2, kSecondsPerSample * touchable(len)};
        }
        return;
    }
    for (const Info* c : kids) {
        r.unfolded += c->unfolded, r.copy_calls += c->copy_calls, r.sums += c->sums,
            r.sum_links += c->sum_links;
        r.widest = std::max(r.widest, c->widest);
        r.sum_depth = std::max(r.sum_depth, c->sum_depth);
    }
    if (t == code(EnvelopeType::EnvMix)) r.copy_calls += 2 * kids.at(0)->unfolded;
    if (t == code(EnvelopeType::EnvSum)) {
        r.sums += 1;
        r.widest = std::max(r.widest, static_cast<double>(kids.size()));
        r.sum_depth += 1;
        r.sum_links += static_cast<double>(kids.size());
        r.exact = false;
        // A sum holds the wave of each child, with its pending factors,
        // while it samples them one after another.
        double deepest = 0;
        for (const Info* c : kids) {
            r.book += kWaveBytes + kMultiplierBytes * c->multipliers;
            deepest = std::max(deepest, c->book);
        }
        r.book += deepest;
        if (kids.empty()) r.lo = r.hi = nan;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            const Info& c = *kids[i];
            r.lo = i == 0 ? c.lo : std::min(r.lo, c.lo);
            r.hi = i == 0 ? c.hi : std::max(r.hi, c.hi);
            if (!finite_span(c)) r.lo = r.hi = nan;
        }
        for (std::size_t k = 0; k < res.size(); ++k) {
            // The buffer reaches from the earliest child's first sample to
            // the end of the last one to end.
            PerResolution& p = r.at[k];
            for (std::size_t i = 0; i < kids.size(); ++i) {
                const PerResolution& c = kids[i]->at[k];
                p.first = i == 0 ? c.first : std::min(p.first, c.first);
                p.last = i == 0 ? c.last : std::max(p.last, c.last);
                p.seconds += c.seconds;
            }
            double len = p.last - p.first;
            if (kids.empty() || !finite_span(r) || !(len >= 0)) len = INFINITY;
            p.len = len;
            // Zeroing the buffer, and reading it once where it is used.
            p.seconds += 2 * kSecondsPerSample * touchable(len);
            // The buffer, beside what a child holds while it is sampled. A
            // lone child is sampled before its parent's buffer is made, so
            // a chain of one-child sums holds two buffers at a time.
            p.fresh = len;
            if (kids.size() == 1) {
                p.peak = std::max(kids[0]->at[k].peak, len + kids[0]->at[k].fresh);
            } else {
                double child_peak = 0;
                for (const Info* c : kids) child_peak = std::max(child_peak, c->at[k].peak);
                p.peak = len + child_peak;
            }
        }
        return;
    }
    // EnvMix (child, carrier), EnvShift and EnvProd (child): the span is the
    // child's, moved by the shift.
    const Info& c = *kids.at(0);
    r.lo = c.lo;
    r.hi = c.hi;
    r.at = c.at;
    r.multipliers = c.multipliers;
    r.book = c.book;
    r.exact = c.exact;
    if (t == code(EnvelopeType::EnvShift)) {
        const double dt = static_cast<const EnvShift&>(n).dt;
        r.lo += dt;
        r.hi += dt;
        if (!finite_span(r)) r.lo = r.hi = nan;
        for (std::size_t k = 0; k < res.size(); ++k) {
            r.at[k].first += dt / res[k] - 1;
            r.at[k].last += dt / res[k] + 1;
        }
    }
    if (t == code(EnvelopeType::EnvMix)) {
        // The carrier's ramp is one more factor to read per sample. It is
        // a cached shape, or, when its length differs from the child's, a
        // ramp of the child's length made once per decode (see analyse).
        r.multipliers += 1;
        r.book += kWaveBytes;
        for (std::size_t k = 0; k < res.size(); ++k)
            r.at[k].seconds += kSecondsPerSample * touchable(c.at[k].len);
    }
}

}  // namespace

namespace {
double memo_unfolded(const Info& root) {
    return kMemPerSumVisit * root.sums + kMemPerSumLink * root.sum_links;
}
double memo_cap(const Info& root) {
    const double record = kMemPerSumVisit + kMemPerSumLink * root.widest;
    return static_cast<double>(WalkMemo::kSumBudget) + record * (root.sum_depth + 1);
}
}  // namespace

double memo_held(const Info& root) { return std::min(memo_unfolded(root), memo_cap(root)); }

double touchable(double len) { return len * sizeof(float) <= kHeapCap ? len : 0; }

Analysis analyse(const AbstractEnvelope& root, const std::vector<double>& res) {
    std::unordered_map<const AbstractEnvelope*, Info> done;
    std::vector<std::pair<const AbstractEnvelope*, std::vector<const AbstractEnvelope*>>> order;
    struct Frame {
        const AbstractEnvelope* node;
        NodeRecord rec;
        std::size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({&root, root.serialize(), 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.rec.children.size()) {
            const AbstractEnvelope* c = f.rec.children[f.next++];
            if (!done.count(c)) stack.push_back({c, c->serialize(), 0});
            continue;
        }
        std::vector<const Info*> kids;
        for (const AbstractEnvelope* c : f.rec.children) kids.push_back(&done.at(c));
        Info info;
        combine(*f.node, kids, res, info);
        done.emplace(f.node, info);
        order.emplace_back(f.node, std::move(f.rec.children));
        stack.pop_back();
    }
    // Parents come after their children in `order`: walk it backwards to
    // count how often each node is reached.
    Analysis a;
    done.at(&root).uses = 1;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Info& parent = done.at(it->first);
        for (const AbstractEnvelope* c : it->second) done.at(c).uses += parent.uses;
    }
    // A carrier ramp per frequency (its bits) and child length. A child
    // with a sum below has only an estimated length; its mix may meet it at
    // offsets where it is a sample or two shorter, a ramp for each.
    std::array<std::set<std::pair<std::uint64_t, double>>, kMaxResolutions> ramps;
    // Samples of a ramp made at every use, and of the longest one.
    std::array<double, kMaxResolutions> every_use{}, longest{};
    for (const auto& [node, children] : order) {
        if (node->type() != EnvelopeType::EnvMix || children.size() != 2 ||
            children[1]->type() != EnvelopeType::MixExp)
            continue;
        const Info& child = done.at(children[0]);
        const std::uint64_t df = std::bit_cast<std::uint64_t>(
            static_cast<const MixExp&>(*children[1]).df);
        for (std::size_t k = 0; k < res.size(); ++k) {
            const double len = touchable(child.at[k].len);
            const double samples = child.exact ? len : 3 * (len + 2);
            every_use[k] += done.at(node).uses * samples;
            longest[k] = std::max(longest[k], child.exact ? len : len + 2);
            if (!ramps[k].insert({df, len}).second) continue;
            a.ramp_samples[k] += samples;
            a.ramp_seconds[k] += kSecondsPerModelSample * samples;
        }
    }
    for (std::size_t k = 0; k < res.size(); ++k) {
        const double budget = static_cast<double>(WalkMemo::kRampBudget) / sizeof(Complex);
        a.ramp_held[k] = std::min(a.ramp_samples[k], budget + longest[k]);
        // Ramps beyond the budget may be made again where they are met again.
        if (a.ramp_samples[k] > budget)
            a.ramp_seconds[k] = std::max(a.ramp_seconds[k], kSecondsPerModelSample * every_use[k]);
    }
    for (const auto& [node, children] : order) {
        if (node->is_composite()) continue;
        const Info& leaf = done.at(node);
        const double model = node->type() == EnvelopeType::RippleRect ? kSecondsPerRippleSample
                                                                      : kSecondsPerModelSample;
        for (std::size_t k = 0; k < res.size(); ++k) {
            // A whole step has as many offsets as quanta; any other step
            // as many as the whole quanta below it.
            const GridStep step(res[k]);
            const double offsets = std::max(
                1.0, step.whole ? static_cast<double>(step.whole_quanta) : std::ceil(step.quanta));
            const double entries = std::min(leaf.uses, offsets);
            a.cache_samples[k] += leaf.at[k].len * entries;
            a.model_seconds[k] += model * touchable(leaf.at[k].len) * entries;
        }
    }
    a.root = done.at(&root);
    return a;
}

}  // namespace vandrel::fuzz
