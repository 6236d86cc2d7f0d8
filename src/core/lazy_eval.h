#pragma once
#include <algorithm>
#include <cstddef>
#include <type_traits>

#if defined(__x86_64__) && defined(__SSE2__)
#define VANDREL_X86_SIMD 1
#include <immintrin.h>
#endif

#include "core/sample_math.h"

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

#if defined(VANDREL_X86_SIMD)
// Two complex products at once, lane by lane the same IEEE operations as
// cmul: re = ar*br - ai*bi (as ar*br + -(ai*bi), which IEEE defines to be
// the same), im = ai*br + ar*bi.
inline __m128 cmul2(__m128 a, __m128 b) {
    const __m128 br = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 bi = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128 swapped = _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 sign = _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000u), 0, int(0x80000000u)));
    return _mm_add_ps(_mm_mul_ps(a, br), _mm_xor_ps(_mm_mul_ps(swapped, bi), sign));
}

// The complex loops of lazy_eval, two samples per step.
template <bool Add>
std::size_t complex_pairs(const Complex* d, Complex s, const Complex* m, std::size_t n,
                          Complex* out) {
    const __m128 sv = _mm_setr_ps(s.real(), s.imag(), s.real(), s.imag());
    std::size_t j = 0;
    for (; j + 2 <= n; j += 2) {
        __m128 v = cmul2(_mm_loadu_ps(reinterpret_cast<const float*>(d + j)), sv);
        if (m) v = cmul2(_mm_loadu_ps(reinterpret_cast<const float*>(m + j)), v);
        float* o = reinterpret_cast<float*>(out + j);
        if constexpr (Add) v = _mm_add_ps(_mm_loadu_ps(o), v);
        _mm_storeu_ps(o, v);
    }
    return j;
}

// The same with four samples per step, for processors with AVX; the shuffles
// work within each 128-bit half, so every lane does the same operations.
__attribute__((target("avx"))) inline __m256 cmul4(__m256 a, __m256 b) {
    const __m256 br = _mm256_shuffle_ps(b, b, _MM_SHUFFLE(2, 2, 0, 0));
    const __m256 bi = _mm256_shuffle_ps(b, b, _MM_SHUFFLE(3, 3, 1, 1));
    const __m256 swapped = _mm256_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256 sign = _mm256_castsi256_ps(_mm256_set_epi32(
        0, int(0x80000000u), 0, int(0x80000000u), 0, int(0x80000000u), 0, int(0x80000000u)));
    return _mm256_add_ps(_mm256_mul_ps(a, br), _mm256_xor_ps(_mm256_mul_ps(swapped, bi), sign));
}

template <bool Add>
__attribute__((target("avx"))) std::size_t complex_quads(const Complex* d, Complex s,
                                                         const Complex* m, std::size_t n,
                                                         Complex* out) {
    const __m256 sv = _mm256_setr_ps(s.real(), s.imag(), s.real(), s.imag(), s.real(), s.imag(),
                                     s.real(), s.imag());
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        __m256 v = cmul4(_mm256_loadu_ps(reinterpret_cast<const float*>(d + j)), sv);
        if (m) v = cmul4(_mm256_loadu_ps(reinterpret_cast<const float*>(m + j)), v);
        float* o = reinterpret_cast<float*>(out + j);
        if constexpr (Add) v = _mm256_add_ps(_mm256_loadu_ps(o), v);
        _mm256_storeu_ps(o, v);
    }
    return j;
}

// One sample through the same vector operations, for a range that starts
// or ends between the pairs of a whole pass.
template <bool Add>
inline void complex_single(const Complex* d, Complex s, const Complex* m, Complex* out) {
    const __m128 sv = _mm_setr_ps(s.real(), s.imag(), s.real(), s.imag());
    __m128 v = cmul2(_mm_setr_ps(d->real(), d->imag(), 0.0f, 0.0f), sv);
    if (m) v = cmul2(_mm_setr_ps(m->real(), m->imag(), 0.0f, 0.0f), v);
    if constexpr (Add) v = _mm_add_ps(_mm_setr_ps(out->real(), out->imag(), 0.0f, 0.0f), v);
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
}

inline bool has_avx() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

template <bool Add>
std::size_t complex_simd(const Complex* d, Complex s, const Complex* m, std::size_t n,
                         Complex* out) {
    std::size_t j = has_avx() ? complex_quads<Add>(d, s, m, n, out) : 0;
    return j + complex_pairs<Add>(d + j, s, m ? m + j : nullptr, n - j, out + j);
}
#endif

// Samples [lo, hi) of the wave a stands for, into out[0, hi - lo). Every
// sample is computed from its own index alone, so any range gives the same
// values as the whole wave, NaN signs included: a whole pass takes every
// sample but an odd last one through the vector loops (whose products may
// give a NaN of the other sign than scalar code), and a range takes each of
// its samples the way the whole pass would.
template <class T, bool Add>
void lazy_eval(const LazyArray<T>& a, std::size_t lo, std::size_t hi, T* out) {
    const std::size_t n = hi - lo;
    const T* d = a.data->data() + (lo - a.first);
    const T s = a.scale;
    const auto& ms = a.multipliers;
    std::size_t done = 0;
#if defined(VANDREL_X86_SIMD)
    if constexpr (std::is_same_v<T, Complex>) {
        const std::size_t whole = a.size();
        const std::size_t vector_end = std::min(hi, whole - whole % 2);
        if (ms.size() <= 1 && lo < vector_end) {
            const Complex* m = ms.empty() ? nullptr : ms[0]->data() + lo;
            const std::size_t count = vector_end - lo;
            done = complex_simd<Add>(d, s, m, count, out);
            if (done < count) {
                complex_single<Add>(d + done, s, m ? m + done : nullptr, out + done);
                ++done;
            }
        }
    }
#endif
    if (ms.empty()) {
        for (std::size_t j = done; j < n; ++j) {
            const T v = first(d[j], s);
            if constexpr (Add)
                out[j] += v;
            else
                out[j] = v;
        }
    } else if (ms.size() == 1) {
        const T* m = ms[0]->data() + lo;
        for (std::size_t j = done; j < n; ++j) {
            const T v = mul_in(first(d[j], s), m[j]);
            if constexpr (Add)
                out[j] += v;
            else
                out[j] = v;
        }
    } else {
        for (std::size_t j = 0; j < n; ++j) {
            T v = first(d[j], s);
            for (const auto& m : ms) v = mul_in(v, (*m)[lo + j]);
            if constexpr (Add)
                out[j] += v;
            else
                out[j] = v;
        }
    }
}

}  // namespace detail

// Writes samples [lo, hi) of a to out.
template <class T>
void lazy_write(const LazyArray<T>& a, std::size_t lo, std::size_t hi, T* out) {
    detail::lazy_eval<T, false>(a, lo, hi, out);
}

// Adds samples [lo, hi) of a into out.
template <class T>
void lazy_add(const LazyArray<T>& a, std::size_t lo, std::size_t hi, T* out) {
    detail::lazy_eval<T, true>(a, lo, hi, out);
}

}  // namespace vandrel
