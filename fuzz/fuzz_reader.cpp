// Fuzz target for the stream reader. Every input is read; a stream that
// reads back is then written again, read again, copied, printed, combined
// and decoded at several resolutions and through windows, so that a stream
// which parses but leaves a tree that later crashes, leaks or misbehaves is
// caught as well.
//
// Errors that the module reports to its caller (runtime errors, invalid
// arguments, length errors for spans that cannot be sampled) are fine; any
// other exception escapes and aborts the run.
//
// Decoding runs under budgets instead of size limits. Before each decode the
// tree is analysed without decoding it: the number of nodes the walk visits
// (with sharing unfolded: every path is walked), the samples that the
// sampling algorithm must touch (every primitive's shape, every sum's
// buffer, one multiplication per sample for every mix on every path, the
// final pass and the window), and what it must hold at once. A carrier
// ramp is computed once per cache entry, or, where a carrier's length
// differs from its child's, once per frequency and length in one decode;
// each nested sum is measured once per decode. A decode is skipped only
// when that work cannot be afforded at all; otherwise it runs, and
//   - its CPU time must stay within kTimeFixed + kTimeSlack times the
//     predicted cost of that work;
//   - its peak heap growth must stay within kMemSlack times what the
//     analysis says it holds at once, plus the shapes it adds to the cache,
//     a little per input byte and a constant. It holds a sum's buffer
//     beside what the child being sampled holds (a lone child is sampled
//     before its parent's buffer is made, so a chain of one-child sums
//     holds two buffers at a time), the ramps of that decode, the result
//     when it is a copy, the waves a sum holds with their pending factors
//     and a small record per sum it reaches. What it keeps when it returns
//     must be no more than its result (or the whole wave that a window was
//     cut from in place), the new cache entries and a constant;
//   - the heap may grow by at most kHeapCap while one input is processed:
//     beyond it allocation fails with std::bad_alloc, as on a machine that
//     has run out. The module must report that cleanly, and it may run out
//     only where the budget above would itself pass the cap.
// Exceeding a budget aborts with a message naming it, so libFuzzer keeps the
// input.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <limits>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "composite/env_shift.h"
#include "core/abstract_envelope.h"
#include "core/decode.h"
#include "core/wave_cache.h"
#include "serial/serial.h"
#include "shapes/mix_exp.h"

// ---------------------------------------------------------------------------
// Heap accounting. Every allocation made through operator new is counted, so
// the peak heap growth of one decode is known exactly; the sanitizers still
// see every block, since these forward to malloc and free. An allocation
// that would take the count past the current limit fails with bad_alloc.
namespace heap {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> limit{std::numeric_limits<std::size_t>::max()};

void* allocate(std::size_t n) {
    const std::size_t bytes = n ? n : 1;
    const std::size_t now = live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (now > limit.load(std::memory_order_relaxed)) {
        live.fetch_sub(bytes, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    void* p = std::malloc(bytes);
    if (!p) {
        live.fetch_sub(bytes, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    std::size_t high = peak.load(std::memory_order_relaxed);
    while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
    return p;
}

void release(void* p) noexcept {
    if (!p) return;
    live.fetch_sub(__sanitizer_get_allocated_size(p), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace heap

void* operator new(std::size_t n) { return heap::allocate(n); }
void* operator new[](std::size_t n) { return heap::allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return heap::allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { heap::release(p); }
void operator delete[](void* p) noexcept { heap::release(p); }
void operator delete(void* p, std::size_t) noexcept { heap::release(p); }
void operator delete[](void* p, std::size_t) noexcept { heap::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap::release(p); }

using namespace vandrel;

namespace {

// ---------------------------------------------------------------------------
// Budgets.

// Heap growth allowed while one input is processed.
constexpr double kHeapCap = 1024.0 * 1024 * 1024;
// Peak heap growth of a decode over what the analysis predicts it holds at
// once (see Prediction): kMemSlack times the samples and bookkeeping of the
// walk, plus the cache entries it adds.
constexpr double kMemSlack = 2;
// Bookkeeping of one sampled wave held by a sum (the wave, its slot in the
// sum's tables) and of one multiplier handle in it.
constexpr double kWaveBytes = 256;
constexpr double kMultiplierBytes = 32;
// A small record a decode may keep for each sum it reaches and each of that
// sum's children (a measured span, the children's first samples and lengths).
constexpr double kMemPerSumVisit = 256;
constexpr double kMemPerSumLink = 32;
// Transient bookkeeping per input byte (a sum keeps one small record per
// child while it measures them; every child costs at least a 4-byte link).
constexpr double kMemPerInputByte = 64;
constexpr double kMemFixed = 1 << 20;
// Heap a cache entry may hold besides its samples (map nodes, keys).
constexpr double kMemPerEntry = 512;

// Predicted CPU cost of the sampling algorithm on this build (sanitizers and
// coverage on): about twice what was measured. A node visit is a virtual
// call and a cache lookup; a sample is read, written, zeroed or copied; a
// model sample is one evaluation of a shape, where RippleRect's complex
// error functions cost several times the other shapes.
constexpr double kSecondsPerVisit = 2e-6;
constexpr double kSecondsPerSample = 5e-8;
constexpr double kSecondsPerModelSample = 2e-7;
constexpr double kSecondsPerRippleSample = 1.5e-6;
// A decode may take kTimeFixed plus kTimeSlack times its predicted cost.
constexpr double kTimeFixed = 0.05;
constexpr double kTimeSlack = 10;
// Decodes predicted to cost more than this are not run at all, and the
// decodes of one input stop once their predictions add up to kInputCost.
constexpr double kDecodeCost = 1.0;
constexpr double kInputCost = 2.0;
// The other walks (copy, repr, the operators) visit every node with sharing
// unfolded; trees beyond this many unfolded nodes skip them.
constexpr double kMaxWalk = 2e5;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz_reader: %s %s\n", what, detail.c_str());
    std::abort();
}

double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Heap growth and CPU time from construction on.
class Meter {
public:
    Meter() : base_(heap::live.load()), start_(cpu_seconds()) { heap::peak.store(base_); }
    double peak_growth() const { return static_cast<double>(heap::peak.load() - base_); }
    double retained() const {
        return static_cast<double>(heap::live.load()) - static_cast<double>(base_);
    }
    double seconds() const { return cpu_seconds() - start_; }

private:
    std::size_t base_;
    double start_;
};

// Samples and entries held by a cache.
struct CacheSize {
    double bytes = 0;
    double entries = 0;
};

template <class Map, class T>
void add_sizes(const Map& names, CacheSize& s) {
    for (const auto& [name, offsets] : names)
        for (const auto& [offset, table] : offsets)
            for (const auto& [key, samples] : *table) {
                s.bytes += static_cast<double>(samples->capacity() * sizeof(T));
                s.entries += 1;
            }
}

CacheSize cache_size(const WaveCache& wc) {
    CacheSize s;
    add_sizes<WaveCache::NameMap<float>, float>(wc.real_cache(), s);
    add_sizes<WaveCache::NameMap<Complex>, Complex>(wc.complex_cache(), s);
    return s;
}

// ---------------------------------------------------------------------------
// Analysis: what decoding a tree must do, computed over the shared graph
// without recursion and without calling the composites' own start(), end()
// or sampling, whose cost is part of what is estimated here.

constexpr std::size_t kMaxResolutions = 4;

struct PerResolution {
    double len = 0;  // samples of the wave the node returns
    // Where that wave may lie, in grid steps from time zero: the grid start
    // of a shape lies within a step of its start.
    double first = 0, last = 0;
    double seconds = 0;  // predicted cost of its samples, sharing unfolded
    // Samples of a buffer that the wave owns (a sum's), not the cache's.
    double fresh = 0;
    // Samples of such buffers alive at once while the node is sampled, its
    // own included.
    double peak = 0;
};

struct Info {
    double lo = 0, hi = 0;  // span; NaN when not finite or undefined
    double unfolded = 1;    // nodes with sharing unfolded
    double sums = 0;        // sums with sharing unfolded
    double sum_links = 0;   // children of those sums
    double copy_calls = 1;  // calls made by copy(), which asks each
                            // EnvMix's child for its span
    double uses = 0;        // times the node is reached from the root
    double multipliers = 0;  // pending factors of its wave: one per mix
    double book = 0;         // bytes of waves held at once while sampling it
    // Its length follows from a shape's span alone (no sum below).
    bool exact = true;
    std::array<PerResolution, kMaxResolutions> at{};
};

bool finite_span(const Info& i) { return std::isfinite(i.lo) && std::isfinite(i.hi); }

// The samples of a buffer of len samples that a decode can touch: none when
// the buffer cannot be allocated under the cap, since the decode then fails
// at the allocation.
double touchable(double len) { return len * sizeof(float) <= kHeapCap ? len : 0; }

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
    for (const Info* c : kids)
        r.unfolded += c->unfolded, r.copy_calls += c->copy_calls, r.sums += c->sums,
            r.sum_links += c->sum_links;
    if (t == code(EnvelopeType::EnvMix)) r.copy_calls += 2 * kids.at(0)->unfolded;
    if (t == code(EnvelopeType::EnvSum)) {
        r.sums += 1;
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

struct Analysis {
    Info root;
    // Samples the cache may gain, per resolution: each distinct primitive
    // adds one shape per distinct sub-sample offset it is met at, and there
    // are no more offsets than quanta in a grid step.
    std::array<double, kMaxResolutions> cache_samples{};
    // The cost of computing them.
    std::array<double, kMaxResolutions> model_seconds{};
    // Carrier ramps of a child's length, made for one decode when the
    // carrier's own length differs: one per frequency and length, however
    // often the mixes are reached; and the cost of computing them.
    std::array<double, kMaxResolutions> ramp_samples{};
    std::array<double, kMaxResolutions> ramp_seconds{};
};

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
    for (const auto& [node, children] : order) {
        if (node->type() != EnvelopeType::EnvMix || children.size() != 2 ||
            children[1]->type() != EnvelopeType::MixExp)
            continue;
        const Info& child = done.at(children[0]);
        const std::uint64_t df = std::bit_cast<std::uint64_t>(
            static_cast<const MixExp&>(*children[1]).df);
        for (std::size_t k = 0; k < res.size(); ++k) {
            const double len = touchable(child.at[k].len);
            if (!ramps[k].insert({df, len}).second) continue;
            const double samples = child.exact ? len : 3 * (len + 2);
            a.ramp_samples[k] += samples;
            a.ramp_seconds[k] += kSecondsPerModelSample * samples;
        }
    }
    for (const auto& [node, children] : order) {
        if (node->is_composite()) continue;
        const Info& leaf = done.at(node);
        const double model = node->type() == EnvelopeType::RippleRect ? kSecondsPerRippleSample
                                                                      : kSecondsPerModelSample;
        for (std::size_t k = 0; k < res.size(); ++k) {
            const double offsets = std::max(1.0, std::round(res[k] / kTimeQuantum));
            const double entries = std::min(leaf.uses, offsets);
            a.cache_samples[k] += leaf.at[k].len * entries;
            a.model_seconds[k] += model * touchable(leaf.at[k].len) * entries;
        }
    }
    a.root = done.at(&root);
    return a;
}

// ---------------------------------------------------------------------------

bool reported(const std::exception& e) {
    return dynamic_cast<const std::runtime_error*>(&e) ||
           dynamic_cast<const std::invalid_argument*>(&e) ||
           dynamic_cast<const std::length_error*>(&e);
}

void round_trip(const AbstractEnvelope& env) {
    const std::string once = serialization(env);
    EnvPtr again;
    try {
        again = deserialization(once);
    } catch (const std::exception& e) {
        fail("written stream does not read back:", e.what());
    }
    if (serialization(*again) != once) fail("write-read-write is not stable");
}

template <class T>
void touch(const SamplesPtr<T>& v) {
    // Read every sample so that a bad buffer shows up here.
    volatile float sink = 0;
    for (const T& x : *v) {
        if constexpr (std::is_same_v<T, Complex>)
            sink = sink + x.real() + x.imag();
        else
            sink = sink + x;
    }
}

std::size_t wave_size(const DecodedWave& w) {
    return w.is_complex ? std::get<SamplesPtr<Complex>>(w.wave)->size()
                        : std::get<SamplesPtr<float>>(w.wave)->size();
}

bool same_samples(const DecodedWave& a, const DecodedWave& b) {
    if (a.is_complex != b.is_complex) return false;
    // Bitwise, so that NaN samples compare equal to themselves.
    const auto bits = [](const DecodedWave& w, std::size_t bytes) {
        const void* p =
            w.is_complex ? static_cast<const void*>(std::get<SamplesPtr<Complex>>(w.wave)->data())
                         : static_cast<const void*>(std::get<SamplesPtr<float>>(w.wave)->data());
        return std::string(static_cast<const char*>(p), bytes);
    };
    const std::size_t n = wave_size(a);
    const std::size_t sz = a.is_complex ? sizeof(Complex) : sizeof(float);
    return n == wave_size(b) && bits(a, n * sz) == bits(b, n * sz);
}

std::string describe(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", x);
    return text;
}

// What one decode is expected to cost, from the analysis.
struct Prediction {
    double visits = 0;   // nodes sampled, sharing unfolded
    double seconds = 0;  // cost of the samples touched
    double out = 0;      // samples of the result
    double cache = 0;    // samples the cache may gain
    double made = 0;     // samples of the whole wave a window is cut from
    // What the decode holds at once besides the cache: samples of sum
    // buffers and carrier ramps, the result when it is a copy, and bytes of
    // held waves and records of the sums it reaches.
    double peak = 0;
    double copy = 0;
    double book = 0;
    double cost() const { return kSecondsPerVisit * visits + seconds; }
    double held_bytes(double sample_bytes) const {
        return sample_bytes * (peak + copy) + book;
    }
};

// skipped: not run, since the input's decodes have used up their time.
enum class Outcome { decoded, reported_error, out_of_memory, skipped };

struct Decoded {
    Outcome outcome = Outcome::reported_error;
    DecodedWave wave{};
    std::string error;
};

Decoded attempt(const EnvPtr& env, WaveCache& wc, const double* window) {
    Decoded d;
    try {
        d.wave = window ? decode_envelope(env, wc, window[0], window[1]) : decode_envelope(env, wc);
        d.outcome = Outcome::decoded;
    } catch (const std::bad_alloc&) {
        d.outcome = Outcome::out_of_memory;
    } catch (const std::exception& e) {
        if (!reported(e)) throw;
        d.error = e.what();
    }
    return d;
}

// Runs one decode under the budgets. window is null for the whole wave.
Decoded budgeted_decode(const EnvPtr& env, WaveCache& wc, const double* window, const Prediction& p,
                        std::size_t sample_bytes, std::size_t input_bytes, double heap_room,
                        const char* what) {
    const CacheSize before = cache_size(wc);
    Meter meter;
    Decoded d = attempt(env, wc, window);
    double seconds = meter.seconds();
    const double peak = meter.peak_growth();
    const double retained = meter.retained();
    const CacheSize after = cache_size(wc);
    const double sz = static_cast<double>(sample_bytes);
    const double input = static_cast<double>(input_bytes);
    const std::string where =
        std::string(what) + " at resolution " + describe(wc.resolution()) +
        (window ? " window [" + describe(window[0]) + ", " + describe(window[1]) + ")"
                : std::string());

    const double time_budget = kTimeFixed + kTimeSlack * p.cost();
    if (seconds > time_budget) {
        // The CPU time of one decode also pays for work that earlier inputs
        // left behind (the sanitizer's quarantine returning big blocks to
        // the system): the same decode runs once more, through a fresh
        // cache when it started from one, and only a second overrun counts.
        const double first = seconds;
        WaveCache fresh(wc.resolution());
        Meter again;
        (void)attempt(env, window ? wc : fresh, window);
        seconds = again.seconds();
        if (seconds > time_budget)
            fail("time budget exceeded:",
                 where + ": " + describe(first) + " s and then " + describe(seconds) +
                     " s CPU, budget " + describe(time_budget) + " s for " + describe(p.visits) +
                     " node visits and " + describe(p.seconds) + " s of sampling");
    }

    const double overhead = kMemPerInputByte * input + kMemFixed;
    if (d.outcome != Outcome::decoded) {
        // A decode that fails is held to the budget of the wave it would
        // have made, as predicted, and may run out of memory only where
        // that budget exceeds the room left under the cap.
        const double allowed = kMemSlack * (p.held_bytes(sz) + sz * p.cache) + overhead;
        if (d.outcome == Outcome::out_of_memory && allowed < heap_room)
            fail("memory budget exceeded: the allocator refused",
                 where + ": room " + describe(heap_room) + " bytes, budget " + describe(allowed) +
                     " for " + describe(p.peak + p.copy) + " samples held and " +
                     describe(p.cache) + " cache samples");
        if (d.outcome == Outcome::reported_error && peak > allowed)
            fail("memory budget exceeded before an error:",
                 where + ": heap grew by " + describe(peak) + " bytes at its peak, budget " +
                     describe(allowed) + " (" + d.error + ")");
        return d;
    }

    if (d.wave.is_complex != (d.wave.wave.index() == 1)) fail("decoded kind disagrees");
    if (d.wave.is_complex)
        touch(std::get<SamplesPtr<Complex>>(d.wave.wave));
    else
        touch(std::get<SamplesPtr<float>>(d.wave.wave));
    const double out_bytes = static_cast<double>(wave_size(d.wave)) * sz;
    const double cache_bytes = after.bytes - before.bytes;
    const double new_entries = after.entries - before.entries;
    // A windowed decode first makes the whole wave, then cuts or pads it in
    // place: its result may keep the allocation of the whole wave, or, when
    // padded, up to twice its own size.
    const double made_bytes = std::max(out_bytes, sz * p.made);
    const double kept =
        std::max(2 * out_bytes, made_bytes) + cache_bytes + kMemPerEntry * new_entries;
    if (retained > kept + overhead)
        fail("memory budget exceeded: decode keeps more than its result and cache entries",
             where + ": " + describe(retained) + " bytes kept, " + describe(out_bytes) +
                 " in the result and " + describe(cache_bytes) + " in " + describe(new_entries) +
                 " cache entries");
    const double allowed = kMemSlack * p.held_bytes(sz) + cache_bytes +
                           kMemPerEntry * new_entries + overhead;
    if (peak > allowed)
        fail("memory budget exceeded:",
             where + ": heap grew by " + describe(peak) + " bytes at its peak, budget " +
                 describe(allowed) + " for " + describe(p.peak + p.copy) + " samples held (a " +
                 describe(out_bytes) + "-byte result), " + describe(p.book) +
                 " bytes of waves and records and " + describe(cache_bytes) +
                 " bytes of new cache entries");
    return d;
}

// Resolutions to decode at, coarsest first: a coarse one that brings long
// spans (and times far from zero) within reach, then three fine ones.
std::vector<double> resolutions_for(const Info& root) {
    std::vector<double> res;
    const double span = root.hi - root.lo;
    if (std::isfinite(span) && span > 1e-3 * 2e4)
        res.push_back(std::min(1e9, std::pow(10.0, std::ceil(std::log10(span / 2e4)))));
    for (const double r : {1e-3, 1e-4, 1e-5}) res.push_back(r);
    return res;
}

// Decodes one tree at several resolutions: first the whole wave at each,
// then windows of it through the same caches, as long as the input's time
// allows.
class Decoder {
public:
    Decoder(const EnvPtr& env, std::size_t input_bytes) : env_(env), input_(input_bytes) {}

    void run() {
        const Info shape = analyse(*env_, {}).root;
        // Every decode asks the root whether it is complex, a walk of the
        // whole unfolded tree, as its sampling is.
        if (!(kSecondsPerVisit * shape.unfolded <= kDecodeCost)) return;
        bool complex_root;
        try {
            complex_root = env_->is_complex();
        } catch (const std::exception& e) {
            if (!reported(e)) throw;
            return;  // decoding would ask the same
        }
        sz_ = complex_root ? sizeof(Complex) : sizeof(float);
        const std::vector<double> res = resolutions_for(shape);
        const Analysis a = analyse(*env_, res);
        root_ = a.root;
        // A cache is neither copied nor moved: each stays where it was made.
        std::deque<Level> levels;
        for (std::size_t k = 0; k < res.size(); ++k) {
            levels.emplace_back(res[k]);
            Level& l = levels.back();
            l.whole.visits = root_.unfolded;
            // The samples, and the final pass over them.
            l.model_seconds = a.model_seconds[k];
            l.whole.seconds = root_.at[k].seconds + l.model_seconds + a.ramp_seconds[k] +
                              kSecondsPerSample * touchable(root_.at[k].len);
            l.whole.out = root_.at[k].len;
            l.whole.cache = a.cache_samples[k];
            // A sum at the root hands over its own buffer; any other root's
            // samples are copied into the result.
            l.whole.peak = root_.at[k].peak + a.ramp_samples[k];
            l.whole.copy = env_->type() == EnvelopeType::EnvSum ? 0 : root_.at[k].len;
            l.whole.book =
                root_.book + kMemPerSumVisit * root_.sums + kMemPerSumLink * root_.sum_links;
            if (afford(l.whole)) l.result = decode(l.wc, nullptr, l.whole, "whole decode");
        }
        for (Level& l : levels) windows(l);
    }

private:
    struct Level {
        explicit Level(double resolution) : wc(resolution) {}
        WaveCache wc;
        Prediction whole;
        double model_seconds = 0;
        Decoded result{Outcome::skipped, {}, {}};
    };

    static double heap_room() {
        return static_cast<double>(heap::limit.load()) - static_cast<double>(heap::live.load());
    }

    bool afford(const Prediction& p) {
        if (!(p.cost() <= kDecodeCost) || spent_ + p.cost() > kInputCost) return false;
        spent_ += p.cost();
        return true;
    }

    Decoded decode(WaveCache& wc, const double* window, const Prediction& p, const char* what) {
        return budgeted_decode(env_, wc, window, p, sz_, input_, heap_room(), what);
    }

    void windows(Level& l) {
        const double resolution = l.wc.resolution();
        const Decoded& w = l.result;
        if (w.outcome == Outcome::reported_error) {
            // Decoding again through the same cache must fail again, and a
            // window changes nothing before the samples exist.
            const double window[2] = {root_.lo, root_.hi};
            if (windowed(l, window, "window after a failed decode").outcome == Outcome::decoded)
                fail("a window decoded what the whole decode refused:", w.error);
            return;
        }
        if (w.outcome != Outcome::decoded) return;
        const double t0 = w.wave.start_time;
        const double n = static_cast<double>(wave_size(w.wave));
        l.whole.made = n;
        const double lo = root_.lo, hi = root_.hi, span = hi - lo;
        const double nan = std::nan(""), inf = INFINITY;

        // The wave's own extent must give back exactly the whole wave.
        if (n >= 1 && std::fabs(t0) / resolution < 1e12) {
            const double own[2] = {t0, t0 + n * resolution};
            const Decoded d = windowed(l, own);
            if (d.outcome == Outcome::decoded && !same_samples(d.wave, w.wave))
                fail("the window of the wave's own extent differs from the whole wave",
                     "at resolution " + describe(resolution) + ", start " + describe(t0) + ", " +
                         describe(n) + " samples");
            if (d.outcome == Outcome::reported_error)
                fail("the window of the wave's own extent was refused:", d.error);
        }

        // Bounds that are not numbers are refused as invalid arguments;
        // infinite bounds can give no finite wave.
        const double nan_windows[][2] = {{nan, hi}, {t0, nan}, {nan, nan}};
        for (const auto& win : nan_windows) {
            const Decoded d = windowed(l, win);
            if (d.outcome == Outcome::decoded)
                fail("a window with a bound that is not a number was decoded");
            // A wave without samples refuses any start first.
            if (n >= 1 && d.outcome == Outcome::reported_error &&
                d.error.find("is not a number") == std::string::npos)
                fail("a window bound that is not a number gave another error:", d.error);
        }
        const double inf_windows[][2] = {{-inf, hi}, {t0, inf}, {inf, hi}, {t0, -inf}};
        for (const auto& win : inf_windows)
            if (windowed(l, win).outcome == Outcome::decoded)
                fail("a window with an infinite bound was decoded");

        // Cut, padded, reversed, padded beyond any buffer at fine
        // resolutions, and bounds whose quanta do not fit 64 bits.
        const double finite[][2] = {
            {lo + span / 4, hi - span / 4},
            {lo - span, hi + span},
            {hi, lo},
            {lo - 1e13, hi},
            {-1e15, 1e15},
        };
        for (const auto& win : finite) windowed(l, win);
    }

    Decoded windowed(Level& l, const double* window, const char* what = "windowed decode") {
        Prediction p = l.whole;
        // The whole decode filled the cache.
        p.cache = 0;
        p.seconds -= l.model_seconds;
        double len = (window[1] - window[0]) / l.wc.resolution();
        if (!(len >= 0)) len = 0;
        p.out = std::max(p.out, len);
        // The window is a buffer of its own; the walk computes no more
        // than a whole decode does.
        p.copy = len;
        // Padding and cutting touch the window once.
        p.seconds += kSecondsPerSample * touchable(len);
        if (!afford(p)) return Decoded{Outcome::skipped, {}, {}};
        return decode(l.wc, window, p, what);
    }

    EnvPtr env_;
    std::size_t input_;
    std::size_t sz_ = sizeof(float);
    Info root_;
    double spent_ = 0;
};

void exercise(const EnvPtr& env, std::size_t input_bytes) {
    round_trip(*env);
    const Info info = analyse(*env, {}).root;

    // Walks that the library may refuse (a tree too deep for its recursive
    // walks, a span of an empty sum) report errors; they must not crash.
    const auto guarded = [](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            if (!reported(e)) throw;
        }
    };
    if (info.unfolded <= kMaxWalk) {
        guarded([&] { (void)env->start(), (void)env->end(), (void)env->duration(); });
        guarded([&] { (void)env->repr(); });

        // Copy: a new tree that must write and read back as well.
        if (info.copy_calls <= kMaxWalk) guarded([&] { round_trip(*env->copy()); });

        // The operators build new nodes above (or, for sums, beside) the tree.
        guarded([&] { round_trip(*env->mul(2.0f)); });
        guarded([&] { round_trip(*env->mul(Complex(0.5f, -1.0f))); });
        guarded([&] { round_trip(*env->shift(1e-4)); });
        guarded([&] { round_trip(*env->add(env)); });
        guarded([&] { round_trip(*env->add(0.0)); });
    }

    Decoder(env, input_bytes).run();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Heap growth beyond the cap while this input is processed fails as on
    // a machine that has run out.
    heap::limit.store(heap::live.load() + static_cast<std::size_t>(kHeapCap));
    const std::string stream(reinterpret_cast<const char*>(data), size);
    EnvPtr env;
    try {
        env = deserialization(stream);
    } catch (const std::runtime_error&) {
        heap::limit.store(std::numeric_limits<std::size_t>::max());
        return 0;  // rejected: the expected outcome for most inputs
    }
    if (!env) fail("reader returned an empty handle");
    exercise(env, size);
    env.reset();
    heap::limit.store(std::numeric_limits<std::size_t>::max());
    return 0;
}
