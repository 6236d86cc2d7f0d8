// Fuzz target for the stream reader. Every input is read; a stream that
// reads back is then written again, read again, copied, printed, combined
// and decoded at a few resolutions, so that a stream which parses but leaves
// a tree that later crashes, leaks or misbehaves is caught as well.
//
// Errors that the module reports to its caller (runtime errors, and length
// errors for spans that cannot be sampled) are fine; any other exception
// escapes and aborts the run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "composite/env_shift.h"
#include "core/abstract_envelope.h"
#include "core/decode.h"
#include "core/wave_cache.h"
#include "serial/serial.h"

using namespace vandrel;

namespace {

constexpr std::array<double, 3> kResolutions{1e-5, 1e-4, 1e-3};
// Bounds on the work one input may cause, so that valid but enormous trees
// (long spans, huge sample counts, shared subtrees expanded many times over)
// keep the run fast. Above them the stage is skipped, not failed.
constexpr double kMaxSamples = 4e6;     // samples touched by one decode
constexpr double kMaxExpanded = 2e5;    // nodes of the tree with sharing unfolded
constexpr double kMaxAbsTime = 1e9;     // far from the range where grid indices overflow

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz_reader: %s %s\n", what, detail.c_str());
    std::abort();
}

// The cost of walking and decoding a tree, computed bottom-up over the
// shared graph without recursion and without calling the composites' own
// start() or end(), whose cost is part of what is estimated here.
struct Info {
    double lo = 0, hi = 0;            // span; NaN when not finite or undefined
    double expanded = 1;              // node count with sharing unfolded
    double calls = 1;                 // virtual calls made by one start()
    double copy_calls = 1;            // calls made by copy(), which asks each
                                      // EnvMix's child for its span
    std::array<double, kResolutions.size()> samples{};  // samples touched by decoding
};

bool finite_span(const Info& i) { return std::isfinite(i.lo) && std::isfinite(i.hi); }

Info combine(const AbstractEnvelope& n, const std::vector<const Info*>& kids) {
    Info r;
    const std::uint8_t t = n.type_code;
    const double nan = std::nan("");
    if (t < code(EnvelopeType::EnvMix)) {
        r.lo = n.start();
        r.hi = n.end();
        if (!finite_span(r)) r.lo = r.hi = nan;
        for (std::size_t k = 0; k < kResolutions.size(); ++k)
            r.samples[k] = finite_span(r) ? std::fabs(r.hi - r.lo) / kResolutions[k] + 3 : INFINITY;
        return r;
    }
    for (const Info* c : kids) r.expanded += c->expanded, r.copy_calls += c->copy_calls;
    if (t == code(EnvelopeType::EnvMix)) r.copy_calls += 2 * kids.at(0)->calls;
    if (t == code(EnvelopeType::EnvSum)) {
        if (kids.empty()) r.lo = r.hi = nan;
        double worst_call = 0;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            const Info& c = *kids[i];
            r.lo = i == 0 ? c.lo : std::min(r.lo, c.lo);
            r.hi = i == 0 ? c.hi : std::max(r.hi, c.hi);
            if (!finite_span(c)) r.lo = r.hi = nan;
            r.calls += c.calls;
            worst_call = std::max(worst_call, c.calls);
        }
        // The sum asks the winning child once more for its value.
        r.calls += worst_call;
        for (std::size_t k = 0; k < kResolutions.size(); ++k) {
            double s = 0;
            for (const Info* c : kids) s += c->samples[k];
            r.samples[k] = finite_span(r) ? s + (r.hi - r.lo) / kResolutions[k] + kids.size() + 3
                                          : INFINITY;
        }
        return r;
    }
    // EnvMix (child, carrier), EnvShift and EnvProd (child): the span is the
    // child's, moved by the shift.
    const Info& c = *kids.at(0);
    r.lo = c.lo;
    r.hi = c.hi;
    r.calls += c.calls;
    r.samples = c.samples;
    if (t == code(EnvelopeType::EnvShift)) {
        const double dt = static_cast<const EnvShift&>(n).dt;
        r.lo += dt;
        r.hi += dt;
        if (!finite_span(r)) r.lo = r.hi = nan;
    }
    if (t == code(EnvelopeType::EnvMix)) {
        // The carrier's own ramp, then possibly one of the child's length.
        for (std::size_t k = 0; k < kResolutions.size(); ++k)
            r.samples[k] += kids.at(1)->samples[k] + c.samples[k];
    }
    return r;
}

Info analyse(const AbstractEnvelope& root) {
    std::unordered_map<const AbstractEnvelope*, Info> done;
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
        done.emplace(f.node, combine(*f.node, kids));
        stack.pop_back();
    }
    return done.at(&root);
}

bool reported(const std::exception& e) {
    return dynamic_cast<const std::runtime_error*>(&e) || dynamic_cast<const std::length_error*>(&e);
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

void decode_all(const EnvPtr& env, const Info& info) {
    if (!finite_span(info) || std::fabs(info.lo) > kMaxAbsTime || std::fabs(info.hi) > kMaxAbsTime)
        return;
    for (std::size_t k = 0; k < kResolutions.size(); ++k) {
        // The windows below pad by at most the span on each side.
        const double pad = 2 * (info.hi - info.lo) / kResolutions[k];
        if (!(info.samples[k] + pad <= kMaxSamples)) continue;
        WaveCache wc(kResolutions[k]);
        const double span = info.hi - info.lo;
        const double windows[][2] = {
            {info.lo + span / 4, info.hi - span / 4},
            {info.lo - span, info.hi + span},
            {info.hi, info.lo},
        };
        try {
            DecodedWave whole = decode_envelope(env, wc);
            if (whole.is_complex != (whole.wave.index() == 1)) fail("decoded kind disagrees");
            if (whole.is_complex)
                touch(std::get<SamplesPtr<Complex>>(whole.wave));
            else
                touch(std::get<SamplesPtr<float>>(whole.wave));
        } catch (const std::exception& e) {
            if (!reported(e)) throw;
        }
        for (const auto& w : windows) {
            try {
                decode_envelope(env, wc, w[0], w[1]);
            } catch (const std::exception& e) {
                if (!reported(e)) throw;
            }
        }
    }
}

void exercise(const EnvPtr& env) {
    round_trip(*env);
    const Info info = analyse(*env);
    if (info.expanded > kMaxExpanded || info.calls > kMaxExpanded) return;

    // Walks that the library may refuse (a tree too deep for its recursive
    // walks, a span of an empty sum) report errors; they must not crash.
    const auto guarded = [](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            if (!reported(e)) throw;
        }
    };
    guarded([&] { (void)env->start(), (void)env->end(), (void)env->duration(); });
    guarded([&] { (void)env->is_complex(); });
    guarded([&] { (void)env->repr(); });

    // Copy: a new tree that must write and read back as well.
    if (info.copy_calls <= kMaxExpanded) guarded([&] { round_trip(*env->copy()); });

    // The operators build new nodes above (or, for sums, beside) the tree.
    guarded([&] { round_trip(*env->mul(2.0f)); });
    guarded([&] { round_trip(*env->mul(Complex(0.5f, -1.0f))); });
    guarded([&] { round_trip(*env->shift(1e-4)); });
    guarded([&] { round_trip(*env->add(env)); });
    guarded([&] { round_trip(*env->add(0.0)); });

    decode_all(env, info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string stream(reinterpret_cast<const char*>(data), size);
    EnvPtr env;
    try {
        env = deserialization(stream);
    } catch (const std::runtime_error&) {
        return 0;  // rejected: the expected outcome for most inputs
    }
    if (!env) fail("reader returned an empty handle");
    exercise(env);
    return 0;
}
