/*
 * Measures and compares decoded waves whose samples are held as either float or Complex. The
 * is_complex flag selects the variant alternative in both functions, so it must agree with what
 * wave holds; otherwise std::get throws.
 */
#include "wave_samples.h"

#include <string>
#include <variant>

namespace vandrel::fuzz {

std::size_t wave_size(const DecodedWave& w) {
    return w.is_complex ? std::get<SamplesPtr<Complex>>(w.wave)->size()
                        : std::get<SamplesPtr<float>>(w.wave)->size();
}

bool same_samples(const DecodedWave& a, const DecodedWave& b) {
    if (a.is_complex != b.is_complex) return false;
    // Bitwise, so that NaN samples compare equal to themselves.
    const auto bits = [](const DecodedWave& w, std::size_t bytes) {
        const void* p =
            w.is_complex ? static_cast<const void*>(std::get<SamplesPtr<Complex>>(w.wave)->data())
                         : static_cast<const void*>(std::get<SamplesPtr<float>>(w.wave)->data());
        return std::string(static_cast<const char*>(p), bytes);
    };
    const std::size_t n = wave_size(a);
    const std::size_t sz = a.is_complex ? sizeof(Complex) : sizeof(float);
    // Lengths are compared first, so the n * sz bytes read from b never exceed its samples.
    return n == wave_size(b) && bits(a, n * sz) == bits(b, n * sz);
}

}  // namespace vandrel::fuzz
