#pragma once
#include <cstdint>

namespace vandrel {

// One-byte class tag of every envelope. The binary format stores it as the
// first byte of each node record, so the values must never change.
enum class EnvelopeType : std::uint8_t {
    Gaussian = 0,
    GaussianDRAG = 1,
    CosineDRAG = 2,
    Triangle = 3,
    Rect = 4,
    Flattop = 5,
    RippleRect = 6,
    PowerSineCosine = 7,
    GaussianXPower = 8,
    Custom = 9,
    MixExp = 10,
    EnvMix = 11,
    EnvShift = 12,
    EnvProd = 13,
    EnvSum = 14,
};

inline constexpr std::uint8_t code(EnvelopeType t) { return static_cast<std::uint8_t>(t); }

// Composites hold children; every other type code names a primitive shape,
// so a new shape may take any free code.
inline constexpr bool is_composite_code(std::uint8_t c) {
    return c >= code(EnvelopeType::EnvMix) && c <= code(EnvelopeType::EnvSum);
}

// The class name of a primitive type, which is also its repr and the first
// level of its cache key.
inline constexpr const char* primitive_name(EnvelopeType t) {
    constexpr const char* names[] = {
        "Gaussian",   "GaussianDRAG",    "CosineDRAG",     "Triangle", "Rect",  "Flattop",
        "RippleRect", "PowerSineCosine", "GaussianXPower", "Custom",   "MixExp"};
    return code(t) <= code(EnvelopeType::MixExp) ? names[code(t)] : "";
}

}  // namespace vandrel
