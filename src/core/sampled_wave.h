#pragma once
#include <memory>

#include "core/lazy_array.h"

namespace vandrel {

// What every sampling call returns: a fresh lazy array owned by the caller,
// and the grid time of its sample 0.
template <class T>
struct SampledWave {
    std::shared_ptr<LazyArray<T>> array;
    double t0;
};

}  // namespace vandrel
