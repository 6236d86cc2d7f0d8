#pragma once
#include <optional>

#include "core/walk_memo.h"
#include "core/wave_cache.h"

namespace vandrel {

// Sets the walk state of a cache (WaveCache::measuring, spans_only and the
// window request) for one scope and restores it afterwards, also when an error
// unwinds the walk.
class WalkScope {
public:
    WalkScope(WaveCache& cache, bool measuring, WaveCache::WindowRequest window,
              bool spans_only = false)
        : cache_(cache),
          measuring_(cache.measuring),
          spans_only_(cache.spans_only),
          window_(cache.window) {
        cache.measuring = measuring;
        cache.spans_only = spans_only;
        cache.window = window;
    }
    ~WalkScope() {
        cache_.measuring = measuring_;
        cache_.spans_only = spans_only_;
        cache_.window = window_;
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    WaveCache& cache_;
    bool measuring_;
    bool spans_only_;
    WaveCache::WindowRequest window_;
};

// Gives a walk a memo for as long as it runs, unless an outer part of the
// same walk already did (the decode, or the outermost sum when sampling is
// called directly).
class WalkMemoScope {
public:
    explicit WalkMemoScope(WaveCache& cache) : cache_(cache) {
        if (!cache.memo) {
            own_.emplace();
            cache.memo = &*own_;
        }
    }
    ~WalkMemoScope() {
        if (own_) cache_.memo = nullptr;
    }
    WalkMemoScope(const WalkMemoScope&) = delete;
    WalkMemoScope& operator=(const WalkMemoScope&) = delete;

private:
    WaveCache& cache_;
    std::optional<WalkMemo> own_;
};

}  // namespace vandrel
