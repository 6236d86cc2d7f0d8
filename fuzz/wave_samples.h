// Reading the samples of a decoded wave.
#pragma once

#include <cstddef>
#include <type_traits>

#include "core/decode.h"

namespace vandrel::fuzz {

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

std::size_t wave_size(const DecodedWave& w);

// Same kind, length and bits: NaN samples compare equal to themselves.
bool same_samples(const DecodedWave& a, const DecodedWave& b);

}  // namespace vandrel::fuzz
