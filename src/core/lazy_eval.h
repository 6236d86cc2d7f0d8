#pragma once
#include <cstddef>

#include "sample_math.h"

namespace vandrel {

template <class T>
class LazyArray;

// Evaluation of a lazy array's samples, either written to out (materialize)
// or added into out (sums). Per sample: v = data[j] * scale, then v = v * m[j]
// for REAL or v = m[j] * v for COMPLEX, for each multiplier in order. The
// common cases of no and one multiplier get their own branch-free loops so
// that the compiler can vectorise them.

namespace detail {

inline float mul_in(float v, float m) { return v * m; }
inline Complex mul_in(Complex v, Complex m) { return cmul(m, v); }
inline float first(float d, float s) { return d * s; }
inline Complex first(Complex d, Complex s) { return cmul(d, s); }

template <class T, bool Add>
void lazy_eval(const LazyArray<T>& a, T* out) {
    const std::size_t n = a.data->size();
    const T* d = a.data->data();
    const T s = a.scale;
    const auto& ms = a.multipliers;
    if (ms.empty()) {
        for (std::size_t j = 0; j < n; ++j) {
            const T v = first(d[j], s);
            if constexpr (Add) out[j] += v; else out[j] = v;
        }
    } else if (ms.size() == 1) {
        const T* m = ms[0]->data();
        for (std::size_t j = 0; j < n; ++j) {
            const T v = mul_in(first(d[j], s), m[j]);
            if constexpr (Add) out[j] += v; else out[j] = v;
        }
    } else {
        for (std::size_t j = 0; j < n; ++j) {
            T v = first(d[j], s);
            for (const auto& m : ms) v = mul_in(v, (*m)[j]);
            if constexpr (Add) out[j] += v; else out[j] = v;
        }
    }
}

}  // namespace detail

template <class T>
void lazy_write(const LazyArray<T>& a, T* out) { detail::lazy_eval<T, false>(a, out); }

template <class T>
void lazy_add(const LazyArray<T>& a, T* out) { detail::lazy_eval<T, true>(a, out); }

}  // namespace vandrel
