#pragma once
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/bulk_allocator.h"
#include "core/sample_math.h"
#include "core/small_vector.h"

namespace vandrel {

// Sample vectors: large ones live in huge-page memory (bulk_allocator.h).
template <class T>
using Samples = std::vector<T, BulkAllocator<T>>;
template <class T>
using SamplesPtr = std::shared_ptr<Samples<T>>;

// A sample vector with work still pending: a scalar factor and a list of
// element-wise factor vectors. Sample i stands for data[i] * scale * m1[i] *
// m2[i] * ...; nothing here ever writes into data or a multiplier, which are
// often the very vectors held by a WaveCache.
template <class T>
class LazyArray : public std::enable_shared_from_this<LazyArray<T>> {
public:
    LazyArray(T scale_, SamplesPtr<T> data_) : scale(scale_), data(std::move(data_)) {}

    T scale;
    SamplesPtr<T> data;
    SmallVector<SamplesPtr<T>, 2> multipliers;
    // A partial wave stands for logical_size samples of which data holds
    // only those from index first on: a sum sampled for a window (see
    // WalkContext::window), or none at all: a sum that was only measured
    // (WalkContext::measuring; data is null). Multipliers are always whole.
    bool partial = false;
    std::size_t first = 0;
    std::size_t logical_size = 0;

    std::size_t size() const { return partial ? logical_size : data->size(); }

    std::shared_ptr<LazyArray> scale_by(T factor);
    // COMPLEX only: folds a real float into both parts of the scale.
    std::shared_ptr<LazyArray> scale_by_real(float factor);
    // Defers an element-wise product with another wave of the same length.
    std::shared_ptr<LazyArray> multiply(const LazyArray& other);
    // A new vector holding the value this array stands for.
    SamplesPtr<T> materialize() const;
};

template <>
inline std::shared_ptr<LazyArray<float>> LazyArray<float>::scale_by(float factor) {
    scale = factor * scale;
    return shared_from_this();
}

template <>
inline std::shared_ptr<LazyArray<Complex>> LazyArray<Complex>::scale_by(Complex factor) {
    scale = cmul(scale, factor);
    return shared_from_this();
}

template <>
inline std::shared_ptr<LazyArray<Complex>> LazyArray<Complex>::scale_by_real(float factor) {
    scale = cscale(scale, factor);
    return shared_from_this();
}

template <class T>
std::shared_ptr<LazyArray<T>> LazyArray<T>::multiply(const LazyArray& other) {
    if (size() != other.size())
        throw std::runtime_error(
            "LazyArray cannot be multiplied by other LazyArray with different sizes.");
    multipliers.reserve(multipliers.size() + 1 + other.multipliers.size());
    if constexpr (std::is_same_v<T, Complex>)
        scale = cmul(scale, other.scale);
    else
        scale = scale * other.scale;
    multipliers.push_back(other.data);
    for (const auto& m : other.multipliers) multipliers.push_back(m);
    return this->shared_from_this();
}

}  // namespace vandrel

#include "core/lazy_eval.h"

namespace vandrel {

template <class T>
SamplesPtr<T> LazyArray<T>::materialize() const {
    auto out = std::make_shared<Samples<T>>(data->size());
    lazy_write(*this, 0, size(), out->data());
    return out;
}

}  // namespace vandrel
