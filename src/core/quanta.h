#pragma once
#include <cmath>
#include <cstdint>

namespace vandrel {

// Time quantum in which cache keys, window bounds and most shape features
// are counted.
inline constexpr double kTimeQuantum = 1e-5;

// Finer quantum of the cache keys of dimensionless or phase-like parameters
// (DRAG coefficients, PowerSineCosine's k and phase) and of carrier lengths.
inline constexpr double kFineQuantum = 1e-8;

// Whether round(v / quantum) is a finite count that fits a signed 64-bit
// integer. NaN and infinities are not counts; callers treat them apart.
inline bool fits_count(double counted) {
    return counted >= -9223372036854775808.0 && counted < 9223372036854775808.0;
}

// Whether v is finite but its count of quanta, round(v / quantum), does not
// fit 64 bits: a value that no cache key or grid split can count.
inline bool beyond_count(double v, double quantum) {
    return std::isfinite(v) && !fits_count(std::round(v / quantum));
}

// Refuses a finite value whose count of quanta does not fit 64 bits: what
// names the quantity ("Time", "Shape parameter"). Throws
// std::invalid_argument naming the value.
[[noreturn]] void throw_uncountable(const char* what, double value);

}  // namespace vandrel
