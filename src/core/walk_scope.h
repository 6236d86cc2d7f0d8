#pragma once
#include "wave_cache.h"

namespace vandrel {

// Sets the walk state of a cache (WaveCache::measuring and the window
// request) for one scope and restores it afterwards, also when an error
// unwinds the walk.
class WalkScope {
public:
    WalkScope(WaveCache& cache, bool measuring, WaveCache::WindowRequest window)
        : cache_(cache), measuring_(cache.measuring), window_(cache.window) {
        cache.measuring = measuring;
        cache.window = window;
    }
    ~WalkScope() {
        cache_.measuring = measuring_;
        cache_.window = window_;
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    WaveCache& cache_;
    bool measuring_;
    WaveCache::WindowRequest window_;
};

}  // namespace vandrel
