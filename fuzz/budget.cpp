#include "budget.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <new>
#include <variant>

#include "budget_limits.h"
#include "failure.h"
#include "heap_meter.h"
#include "wave_samples.h"

namespace vandrel::fuzz {

namespace {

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

}  // namespace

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
    // The result is a buffer of the result's size (a window's, padding
    // included), or the buffer a sum made and handed out as it is; the bound
    // allows twice the result, or the samples the walk made when more.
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

}  // namespace vandrel::fuzz
