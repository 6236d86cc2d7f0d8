#pragma once
#include <cmath>
#include <numbers>

namespace vandrel {

// The one pi of the shapes, and 2 pi (doubling is exact, so this is the
// double nearest 2 pi, as every shape has always used).
inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2 * std::numbers::pi;
static_assert(kPi == 3.141592653589793 && kTwoPi == 6.283185307179586);

// The standard deviation of a Gaussian of full width at half maximum w,
// w / sqrt(8 ln 2), computed in this order of operations.
inline double fwhm_sigma(double w) { return w / std::sqrt(std::log(2.0) * 8.0); }

}  // namespace vandrel
