#include "composite/env_sum.h"
#include "core/node_pool.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "composite/factories.h"
#include "composite/repr_text.h"
#include "core/byte_reader.h"
#include "core/byte_writer.h"
#include "core/deferred_release.h"
#include "core/scratch_arena.h"
#include "core/tree_depth.h"
#include "core/walk_scope.h"
#include "core/wave_cache.h"

namespace vandrel {

namespace {

[[noreturn]] void throw_empty() {
    throw std::runtime_error("EnvSum has no children: an empty sum has no span and no samples.");
}

// Accumulates every child, sampled with the same offset, into one zeroed
// buffer spanning all of them, folding in each child's scale and multipliers.
//
// The first pass samples every child in order while the cache is measuring:
// each lookup, miss and error happens here, in the order of the tree, but a
// nested sum returns only its span. Its samples are made in the second pass,
// where every lookup hits and the cache cannot change, and each is added and
// released before the next child: the extra memory of a sum is its buffer
// plus one child's samples, however many nested sums it holds.
//
// Under a window request only the requested samples are computed, into a
// buffer of their own; a child that does not reach them is not evaluated
// at all. Every sample is the same sum, in the same order, from +0.0.
template <class T, class Sample>
SampledWave<T> accumulate(const TermList& children, WaveCache& cache, double offset,
                          Sample sample) {
    if (children.empty()) throw_empty();
    DepthGuard guard(cache.sampling_depth);
    WaveCache::WindowRequest request = cache.window;
    const double res = cache.resolution();
    // Each child's first sample time and length. A whole decode also holds
    // each child's wave for the second pass. A window holds the waves of the
    // first kHeldInWindow children only (enough for a block of a segmented
    // train) and re-samples the others it needs, so that its memory does not
    // grow with the train; a measurement holds none.
    constexpr std::size_t kHeldInWindow = 4096;
    const std::size_t count = children.size();
    const bool whole = !request.active && !request.resolver;
    const std::size_t held_count = cache.measuring ? 0
                                   : whole         ? count
                                                   : std::min(count, kHeldInWindow);
    std::vector<double, ScratchAllocator<double>> t0s(count);
    std::vector<std::size_t, ScratchAllocator<std::size_t>> sizes(count);
    std::vector<std::shared_ptr<LazyArray<T>>, ScratchAllocator<std::shared_ptr<LazyArray<T>>>>
        held;
    held.reserve(held_count);
    double t_min = 0.0, t_max = 0.0;
    {
        WalkScope measuring(cache, true, {});
        for (std::size_t i = 0; i < count; ++i) {
            // A wave that is not held is sampled for its span alone.
            cache.spans_only = i >= held_count;
            SampledWave<T> w = sample(*children[i], cache, offset);
            t0s[i] = w.t0;
            sizes[i] = w.array->size();
            const double end_i = static_cast<double>(sizes[i]) * res + w.t0;
            if (i == 0 || w.t0 < t_min) t_min = w.t0;
            if (i == 0 || end_i > t_max) t_max = end_i;
            if (i < held_count) held.push_back(std::move(w.array));
        }
    }
    const double span = (t_max - t_min) / res;
    if (!(span < 9.0e18)) throw std::length_error("EnvSum span is out of range.");
    std::int64_t length = std::llround(span);
    // Where child i starts in this sum's buffer.
    const auto start_of = [&](std::size_t i) {
        const double k = (t0s[i] - t_min) / res;
        if (!(k >= 0 && k < 9.0e18)) throw std::length_error("EnvSum span is out of range.");
        return std::llround(k);
    };
    for (std::size_t i = 0; i < count; ++i)
        // Grid times make this a no-op; it guards the buffer against any
        // rounding of the span.
        length = std::max<std::int64_t>(length, start_of(i) + std::int64_t(sizes[i]));
    T one;
    if constexpr (std::is_same_v<T, Complex>)
        one = Complex(1.0f, 0.0f);
    else
        one = 1.0f;
    const auto total = static_cast<std::size_t>(length);
    if (cache.measuring) {
        auto measured = make_pooled<LazyArray<T>>(one, nullptr);
        measured->partial = true;
        measured->logical_size = total;
        return SampledWave<T>{std::move(measured), t_min};
    }
    if (request.resolver) {
        const auto [from, to] = request.resolver->resolve(t_min, total);
        request = {true, from, to, nullptr};
    }
    // The samples [lo, hi) of this sum that are wanted: all, or a window.
    std::size_t lo = 0, hi = total;
    if (request.active) {
        lo = std::min(request.lo, total);
        hi = std::min(std::max(request.hi, lo), total);
    }
    auto buffer = std::make_shared<Samples<T>>(hi - lo, T{});
    T* out = buffer->data();
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(start_of(i));
        const std::size_t size = sizes[i];
        // The child's own samples that fall in [lo, hi).
        const std::size_t from = lo > at ? std::min(lo - at, size) : 0;
        const std::size_t to = std::min(size, hi > at ? hi - at : 0);
        if (from < to) {
            if (i < held_count && held[i]->data) {
                lazy_add(*held[i], from, to, out + (at + from - lo));
            } else {
                WalkScope window(cache, false, {true, from, to, nullptr});
                const SampledWave<T> w = sample(*children[i], cache, offset);
                // Sampling is deterministic once every lookup hits; this only
                // guards the buffer's bounds.
                if (w.array->size() != size || !(w.t0 == t0s[i]) ||
                    (w.array->partial &&
                     (w.array->first != from || w.array->data->size() != to - from)))
                    throw std::logic_error("EnvSum child changed between measuring and sampling.");
                lazy_add(*w.array, from, to, out + (at + from - lo));
            }
        }
        if (i < held_count) held[i].reset();
    }
    auto result = make_pooled<LazyArray<T>>(one, std::move(buffer));
    if (lo != 0 || hi != total) {
        result->partial = true;
        result->first = lo;
        result->logical_size = total;
    }
    return SampledWave<T>{std::move(result), t_min};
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

EnvPtr EnvSum::add_inplace(const EnvPtr& other) {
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

SampledWave<float> EnvSum::real_time_func(WaveCache& cache, double offset) const {
    return accumulate<float>(
        children, cache, offset,
        [](const AbstractEnvelope& e, WaveCache& c, double o) { return e.real_time_func(c, o); });
}

SampledWave<Complex> EnvSum::complex_time_func(WaveCache& cache, double offset) const {
    return accumulate<Complex>(children, cache, offset,
                               [](const AbstractEnvelope& e, WaveCache& c, double o) {
                                   return e.complex_time_func(c, o);
                               });
}

NodeRecord EnvSum::serialize() const {
    NodeRecord r;
    ByteWriter(r.bytes).put(type_code).put<std::uint64_t>(children.size());
    r.children.reserve(children.size());
    for (const auto& c : children) r.children.push_back(c.get());
    return r;
}

void EnvSum::resolve_children(ByteReader& in, const std::vector<EnvPtr>& nodes) {
    for (std::size_t i = 0; i < children.size(); ++i) children.slot(i) = in.get_link(nodes);
}

}  // namespace vandrel
