#pragma once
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

}  // namespace vandrel
