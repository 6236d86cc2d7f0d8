#include "composite/env_sum.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "composite/children.h"
#include "composite/factories.h"
#include "composite/repr_text.h"
#include "core/byte_writer.h"
#include "core/deferred_release.h"
#include "core/node_pool.h"
#include "core/scratch_arena.h"
#include "core/tree_depth.h"
#include "core/walk_context.h"
#include "core/walk_scope.h"
#include "core/wave_cache.h"

namespace vandrel {

namespace {

[[noreturn]] void throw_empty() {
    throw std::runtime_error("EnvSum has no children: an empty sum has no span and no samples.");
}

using SumMeasure = WalkMemo::SumMeasure;

template <class T>
T unit() {
    if constexpr (std::is_same_v<T, Complex>)
        return Complex(1.0f, 0.0f);
    else
        return 1.0f;
}

// Sums of at most this many children keep their children's waves with the
// measurement their parent's measuring made.
constexpr std::size_t kHeldInMemo = 64;

template <class T>
using HeldWaves =
    std::vector<std::shared_ptr<LazyArray<T>>, ScratchAllocator<std::shared_ptr<LazyArray<T>>>>;

// Where child i starts in a sum's buffer.
std::size_t start_of(const SumMeasure& m, std::size_t i, double res) {
    const double k = (m.t0s[i] - m.t_min) / res;
    if (!(k >= 0 && k < 9.0e18)) throw std::length_error("EnvSum span is out of range.");
    return static_cast<std::size_t>(std::llround(k));
}

// Samples every child in order while the cache is measuring: each lookup,
// miss and error happens here, in the order of the tree, but a nested sum
// returns only its span. Records each child's first sample time and length,
// and the sum's own first sample time and length, computed from its
// children. The first held_count waves are kept in held; the others are
// sampled for their span alone.
template <class T, class Sample>
SumMeasure measure(const TermList& children, WalkContext& walk, double offset, Sample sample,
                   HeldWaves<T>& held, std::size_t held_count) {
    const double res = walk.cache.resolution();
    const std::size_t count = children.size();
    SumMeasure m;
    m.t0s.resize(count);
    m.sizes.resize(count);
    m.fresh.resize(count);
    held.reserve(held_count);
    double t_max = 0.0;
    // The depth below this sum counts from its own level; what lies above
    // it counts again once its measurement is in.
    const int level = walk.depth;
    const int above = std::exchange(walk.deepest, level);
    {
        WalkScope measuring(walk, true, {});
        for (std::size_t i = 0; i < count; ++i) {
            walk.spans_only = i >= held_count;
            SampledWave<T> w = sample(*children[i], walk, offset);
            m.t0s[i] = w.t0;
            m.sizes[i] = w.array->size();
            m.fresh[i] = w.array->partial && !w.array->data;
            const double end_i = static_cast<double>(m.sizes[i]) * res + w.t0;
            if (i == 0 || w.t0 < m.t_min) m.t_min = w.t0;
            if (i == 0 || end_i > t_max) t_max = end_i;
            if (i < held_count) held.push_back(std::move(w.array));
        }
    }
    m.below = walk.deepest - level;
    walk.deepest = std::max(above, walk.deepest);
    const double span = (t_max - m.t_min) / res;
    if (!(span < 9.0e18)) throw std::length_error("EnvSum span is out of range.");
    std::int64_t length = std::llround(span);
    for (std::size_t i = 0; i < count; ++i)
        // Grid times make this a no-op; it guards the buffer against any
        // rounding of the span.
        length = std::max<std::int64_t>(length,
                                        std::int64_t(start_of(m, i, res) + m.sizes[i]));
    m.total = static_cast<std::size_t>(length);
    return m;
}

// The part [from, to) of child i's own samples that falls in [lo, hi).
struct Overlap {
    std::size_t at, from, to;
};
Overlap overlap(const SumMeasure& m, std::size_t i, double res, std::size_t lo, std::size_t hi) {
    const std::size_t at = start_of(m, i, res);
    const std::size_t size = m.sizes[i];
    const std::size_t from = lo > at ? std::min(lo - at, size) : 0;
    const std::size_t to = std::min(size, hi > at ? hi - at : 0);
    return {at, from, to};
}

// Samples child i again for the samples [from, to) of its own. Every lookup
// hits by now, so sampling is deterministic; the check only guards the
// buffer's bounds.
template <class T, class Sample>
SampledWave<T> resample(const TermList& children, const SumMeasure& m, std::size_t i,
                        const Overlap& o, WalkContext& walk, double offset, Sample sample) {
    WalkScope window(walk, false, {true, o.from, o.to, nullptr});
    SampledWave<T> w = sample(*children[i], walk, offset);
    if (w.array->size() != m.sizes[i] || !(w.t0 == m.t0s[i]) ||
        (w.array->partial &&
         (w.array->first != o.from || w.array->data->size() != o.to - o.from)))
        throw std::logic_error("EnvSum child changed between measuring and sampling.");
    return w;
}

// The child whose samples are made afresh by a sum below it and cover most
// of [lo, hi): it is sampled before this sum's buffer exists, so a chain of
// nested sums holds a parent's buffer and one child's at a time, not one
// buffer per level.
std::size_t first_to_sample(const SumMeasure& m, double res, std::size_t lo, std::size_t hi) {
    std::size_t best = m.sizes.size(), most = 0;
    for (std::size_t i = 0; i < m.sizes.size(); ++i) {
        if (!m.fresh[i]) continue;
        const Overlap o = overlap(m, i, res, lo, hi);
        if (o.to > o.from && o.to - o.from > most) {
            best = i;
            most = o.to - o.from;
        }
    }
    return best;
}

// Adds the samples [lo, hi) of every child into a zeroed buffer, folding in
// each child's scale and multipliers, each child added and released before
// the next: the child's held wave when it has samples, a new sampling of it
// otherwise. A child that does not reach [lo, hi) is not evaluated at all.
// Every sample is the same sum, in the same order, from +0.0.
template <class T, class Sample>
SamplesPtr<T> add_children(const TermList& children, const SumMeasure& m, HeldWaves<T>& held,
                           WalkContext& walk, double offset, Sample sample, std::size_t lo,
                           std::size_t hi) {
    const double res = walk.cache.resolution();
    const std::size_t count = children.size();
    const std::size_t early = first_to_sample(m, res, lo, hi);
    SampledWave<T> early_wave;
    if (early < count)
        early_wave = resample<T>(children, m, early, overlap(m, early, res, lo, hi), walk, offset,
                                 sample);
    auto buffer = std::make_shared<Samples<T>>(hi - lo, T{});
    T* out = buffer->data();
    for (std::size_t i = 0; i < count; ++i) {
        const Overlap o = overlap(m, i, res, lo, hi);
        if (o.from < o.to) {
            T* into = out + (o.at + o.from - lo);
            if (i == early) {
                lazy_add(*early_wave.array, o.from, o.to, into);
                early_wave.array.reset();
            } else if (i < held.size() && held[i]->data) {
                lazy_add(*held[i], o.from, o.to, into);
            } else {
                const SampledWave<T> w = resample<T>(children, m, i, o, walk, offset, sample);
                lazy_add(*w.array, o.from, o.to, into);
            }
        }
        if (i < held.size()) held[i].reset();
    }
    return buffer;
}

// Every warm record that may still match, so that an extension in place
// can retire them all at once (each lets go of its index then). The module
// is meant to keep no global state; this list holds weak links only, and
// what it changes (when an index's memory goes back) is not observable:
// a retired record would never have matched again.
struct LiveRecords {
    std::mutex mutex;
    std::vector<std::weak_ptr<WarmTerms>> links;
    std::size_t prune_at = 16;
};

LiveRecords& live_records() {
    static LiveRecords records;
    return records;
}

void keep_alive_record(const std::shared_ptr<WarmTerms>& record) {
    LiveRecords& r = live_records();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.links.size() >= r.prune_at) {
        std::erase_if(r.links, [](const auto& link) { return link.expired(); });
        r.prune_at = std::max<std::size_t>(16, 2 * r.links.size());
    }
    r.links.push_back(record);
}

void retire_live_records() {
    std::vector<std::weak_ptr<WarmTerms>> links;
    {
        LiveRecords& r = live_records();
        std::lock_guard<std::mutex> lock(r.mutex);
        links.swap(r.links);
        r.prune_at = 16;
    }
    for (const auto& link : links)
        if (const auto record = link.lock()) record->retire();
}

// Records where the terms of a sum measured as m lie, to be kept by the
// sum once the decode has returned without error.
template <class T>
void remember_terms(const EnvSum& sum, const SumMeasure& m, WalkContext& walk, double offset) {
    auto warm = std::make_shared<WarmTerms>();
    const double res = walk.cache.resolution();
    if (!warm->index.build(
            m.sizes.size(), [&](std::size_t i) { return start_of(m, i, res); }, m.sizes))
        return;
    warm->cache_serial = walk.cache.serial();
    warm->extensions = EnvSum::extensions();
    warm->offset_bits = std::bit_cast<std::uint64_t>(offset);
    warm->complex = std::is_same_v<T, Complex>;
    warm->t_min = m.t_min;
    warm->total = m.total;
    warm->below = m.below;
    walk.memo.on_success([&sum, &cache = walk.cache, kept = std::move(warm)] {
        sum.warm_terms = kept;
        cache.records().add(kept);
        keep_alive_record(kept);
    });
}

// A window of a sum whose terms were all looked up in this cache before:
// only the terms that reach the window are sampled, each for its samples in
// it, and added in the order of the sum.
template <class T, class Sample>
SampledWave<T> warm_window(const EnvSum& sum, const WarmTerms& warm, WalkContext& walk,
                           double offset, Sample sample, WindowResolver& resolver) {
    const auto [from, to] = resolver.resolve(warm.t_min, warm.total);
    const std::size_t total = warm.total;
    const std::size_t lo = std::min(from, total);
    const std::size_t hi = std::min(std::max(to, lo), total);
    std::vector<TermIndex::Term> terms;
    warm.index.overlapping(static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi), terms);
    auto buffer = std::make_shared<Samples<T>>(hi - lo, T{});
    const double res = walk.cache.resolution();
    for (const TermIndex::Term& term : terms) {
        const auto at = static_cast<std::size_t>(term.at);
        const std::size_t size = term.size;
        const std::size_t a = lo > at ? std::min(lo - at, size) : 0;
        const std::size_t b = std::min(size, hi > at ? hi - at : 0);
        WalkScope window(walk, false, {true, a, b, nullptr});
        const SampledWave<T> w = sample(*sum.children[term.child], walk, offset);
        if (w.array->size() != size || std::llround((w.t0 - warm.t_min) / res) != term.at ||
            (w.array->partial && (w.array->first != a || w.array->data->size() != b - a)))
            throw std::logic_error("EnvSum term changed since it was last sampled.");
        lazy_add(*w.array, a, b, buffer->data() + (at + a - lo));
    }
    auto result = make_pooled<LazyArray<T>>(unit<T>(), std::move(buffer));
    if (lo != 0 || hi != total) {
        result->partial = true;
        result->first = lo;
        result->logical_size = total;
    }
    return SampledWave<T>{std::move(result), warm.t_min};
}

// Accumulates every child, sampled with the same offset, into one zeroed
// buffer spanning all of them.
//
// The sum is measured first (measure above): a nested sum, asked while the
// cache is measuring, returns only its span. Its samples are made when the
// sum above it adds its children, where every lookup hits and the cache
// cannot change. Each sum is measured once per decode at each time offset:
// the walk's memo keeps the measurement, so adding a nested sum's children
// does not measure its subtree again.
//
// Under a window request only the requested samples are computed, into a
// buffer of their own.
template <class T, class Sample>
SampledWave<T> accumulate(const EnvSum& sum, WalkContext& walk, double offset, Sample sample) {
    const TermList& children = sum.children;
    if (children.empty()) throw_empty();
    DepthGuard guard(walk.depth);
    walk.reached(walk.depth);
    WalkMemo& memo = walk.memo;
    const auto key = WalkMemo::sum_key(&sum, offset, std::is_same_v<T, Complex>);
    const T one = unit<T>();
    HeldWaves<T> held;
    if (walk.measuring) {
        WalkMemo::Measure known = memo.find(key);
        if (known)
            // The walk below this sum that the memo spares would reach this
            // deep: it counts as reached (WalkContext::deepest).
            walk.reached(walk.depth + known->below);
        else {
            // A small sum keeps its children's waves with its measurement,
            // so that adding it later samples them no second time.
            const std::size_t keep = children.size() <= kHeldInMemo ? children.size() : 0;
            SumMeasure m = measure<T>(children, walk, offset, sample, held, keep);
            m.held.assign(held.begin(), held.end());
            known = memo.store(key, std::move(m));
        }
        auto measured = make_pooled<LazyArray<T>>(one, nullptr);
        measured->partial = true;
        measured->logical_size = known->total;
        return SampledWave<T>{std::move(measured), known->t_min};
    }
    WindowRequest request = walk.window;
    const bool root = request.root;
    if (root && request.resolver) {
        const std::shared_ptr<const WarmTerms> warm = sum.warm_terms;
        // The warm record samples only the terms in the window; a path
        // under the sum too deep for this walk is then left for the cold
        // walk below, which reports it where a first decode would.
        if (warm && warm->matches(walk.cache.serial(), EnvSum::extensions(),
                                  std::bit_cast<std::uint64_t>(offset),
                                  std::is_same_v<T, Complex>) &&
            walk.depth + warm->below <= kMaxTreeDepth)
            return warm_window<T>(sum, *warm, walk, offset, sample, *request.resolver);
    }
    // A sum not measured yet in this walk measures itself. A whole decode
    // holds each child's wave for adding it; a window holds the waves of the
    // first kHeldInWindow children only (enough for a block of a segmented
    // train) and samples the others again where it needs them, so that its
    // memory does not grow with the train.
    // A sum measured while its parent measured finds its measurement in the
    // memo, unless the memo has let it go; it then measures itself again.
    WalkMemo::Measure m = memo.find(key);
    const bool own = !m;
    if (m) {
        held.reserve(m->held.size());
        for (const auto& w : m->held) held.push_back(std::static_pointer_cast<LazyArray<T>>(w));
    } else {
        constexpr std::size_t kHeldInWindow = 4096;
        const bool whole = !request.active && !request.resolver;
        const std::size_t held_count =
            whole ? children.size() : std::min(children.size(), kHeldInWindow);
        m = std::make_shared<const SumMeasure>(
            measure<T>(children, walk, offset, sample, held, held_count));
    }
    const std::size_t total = m->total;
    if (request.resolver) {
        const auto [from, to] = request.resolver->resolve(m->t_min, total);
        request = {true, from, to, nullptr};
    }
    // The samples [lo, hi) of this sum that are wanted: all, or a window.
    std::size_t lo = 0, hi = total;
    if (request.active) {
        lo = std::min(request.lo, total);
        hi = std::min(std::max(request.hi, lo), total);
    }
    SamplesPtr<T> buffer = add_children<T>(children, *m, held, walk, offset, sample, lo, hi);
    if (root && own) remember_terms<T>(sum, *m, walk, offset);
    auto result = make_pooled<LazyArray<T>>(one, std::move(buffer));
    if (lo != 0 || hi != total) {
        result->partial = true;
        result->first = lo;
        result->logical_size = total;
    }
    return SampledWave<T>{std::move(result), m->t_min};
}

}  // namespace

double EnvSum::start() const {
    DepthGuard guard;
    if (children.empty()) throw_empty();
    double best_start = children[0]->start();
    for (std::size_t i = 1; i < children.size(); ++i) {
        const double s = children[i]->start();
        if (s < best_start) best_start = s;
    }
    // The best child's start, already in hand: asking it again would make
    // nested sums cost exponential time.
    return best_start;
}

double EnvSum::end() const {
    DepthGuard guard;
    if (children.empty()) throw_empty();
    double best_end = children[0]->end();
    for (std::size_t i = 1; i < children.size(); ++i) {
        const double e = children[i]->end();
        if (e > best_end) best_end = e;
    }
    return best_end;
}

bool EnvSum::is_complex() const {
    DepthGuard guard;
    for (const auto& c : children)
        if (c->is_complex()) return true;
    return false;
}

std::string EnvSum::repr() const {
    DepthGuard guard;
    std::string list;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const std::string part = children[i]->repr();
        append_part(list, part, i);
    }
    return enclose("EnvSum(", list);
}

std::size_t EnvSum::pieces(const AbstractEnvelope& e) {
    return e.type() == EnvelopeType::EnvSum ? static_cast<const EnvSum&>(e).children.size() : 1;
}

void EnvSum::append(const EnvPtr& e) {
    if (e->type() == EnvelopeType::EnvSum)
        children.append(static_cast<const EnvSum&>(*e).children);  // e may be this very sum
    else
        children.push_back(e);
}

EnvPtr EnvSum::add(const EnvPtr& other) const {
    // The new sum starts as this one's terms, sharing their store.
    auto sum = make_sum();
    sum->children = children;
    sum->append(other);
    return sum;
}

namespace {
std::atomic<std::uint64_t> extension_count{0};
}  // namespace

std::uint64_t EnvSum::extensions() { return extension_count.load(std::memory_order_relaxed); }

EnvPtr EnvSum::add_inplace(const EnvPtr& other) {
    // Before the change, so that no decode can see the new terms under an
    // old count.
    extension_count.fetch_add(1, std::memory_order_relaxed);
    retire_live_records();
    append(other);
    return self();
}

template <class Op>
EnvPtr EnvSum::map_children(Op op) const {
    DepthGuard guard;
    auto sum = make_sum();
    sum->children.reserve(children.size());
    for (const auto& ch : children) sum->children.push_back(op(*ch));
    return sum;
}

EnvPtr EnvSum::mul(const Complex& c) const {
    return map_children([&](const AbstractEnvelope& ch) { return ch.mul(c); });
}

EnvPtr EnvSum::mul(const float& x) const {
    return map_children([&](const AbstractEnvelope& ch) { return ch.mul(x); });
}

EnvPtr EnvSum::shift(const double& dt) const {
    return map_children([&](const AbstractEnvelope& ch) { return ch.shift(dt); });
}

SampledWave<float> EnvSum::sample_real(WalkContext& walk, double offset) const {
    return accumulate<float>(
        *this, walk, offset,
        [](const AbstractEnvelope& e, WalkContext& w, double o) { return e.sample_real(w, o); });
}

SampledWave<Complex> EnvSum::sample_complex(WalkContext& walk, double offset) const {
    return accumulate<Complex>(
        *this, walk, offset,
        [](const AbstractEnvelope& e, WalkContext& w, double o) { return e.sample_complex(w, o); });
}

NodeRecord EnvSum::serialize() const {
    NodeRecord r;
    ByteWriter(r.bytes).put(type_code).put<std::uint64_t>(children.size());
    r.children = record_links(*this);
    return r;
}

}  // namespace vandrel
