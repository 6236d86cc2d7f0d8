#include <cstdint>
#include <stdexcept>

#include "../shapes/cosine_drag.h"
#include "../shapes/custom.h"
#include "../shapes/flattop.h"
#include "../shapes/gaussian.h"
#include "../shapes/gaussian_drag.h"
#include "../shapes/gaussian_x_power.h"
#include "../shapes/mix_exp.h"
#include "../shapes/power_sine_cosine.h"
#include "../shapes/rect.h"
#include "../shapes/ripple_rect.h"
#include "../shapes/triangle.h"
#include "node_reader.h"

namespace vandrel {

namespace {

// Reads a Custom's samples, checking the count against the input before
// anything is allocated.
template <class T>
std::shared_ptr<const Samples<T>> read_samples(ByteReader& in, std::uint64_t count) {
    if (count > in.remaining() / sizeof(T))
        throw std::runtime_error("Malformed envelope stream: sample count exceeds the input.");
    auto data = std::make_shared<Samples<T>>(static_cast<std::size_t>(count));
    // An empty vector may have no storage; the constructor refuses it.
    if (!data->empty()) in.get_bytes(data->data(), data->size() * sizeof(T));
    return data;
}

// The six fields shared by the two DRAG records.
template <class Drag>
EnvPtr read_drag(ByteReader& in) {
    const auto t0 = in.get<double>();
    const auto w = in.get<double>();
    const auto amp = in.get<float>();
    const auto coef = in.get<double>();
    const auto df = in.get<double>();
    const auto phase = in.get<double>();
    return make_node<Drag>(t0, w, amp, coef, df, phase);
}

}  // namespace

EnvPtr read_primitive(EnvelopeType type, ByteReader& in) {
    switch (type) {
        case EnvelopeType::Gaussian: {
            const auto t0 = in.get<double>();
            const auto w = in.get<double>();
            const auto amp = in.get<float>();
            return make_node<Gaussian>(t0, w, amp);
        }
        case EnvelopeType::GaussianDRAG:
            return read_drag<GaussianDRAG>(in);
        case EnvelopeType::CosineDRAG:
            return read_drag<CosineDRAG>(in);
        case EnvelopeType::Triangle: {
            const auto t0 = in.get<double>();
            const auto tlen = in.get<double>();
            const auto amp = in.get<float>();
            const bool fall = in.get_bool();
            return make_node<Triangle>(t0, tlen, amp, fall);
        }
        case EnvelopeType::Rect: {
            const auto t0 = in.get<double>();
            const auto tlen = in.get<double>();
            const auto amp = in.get<float>();
            return make_node<Rect>(t0, tlen, amp);
        }
        case EnvelopeType::Flattop: {
            const auto t0 = in.get<double>();
            const auto tlen = in.get<double>();
            const auto w_left = in.get<double>();
            const auto w_right = in.get<double>();
            const auto amp = in.get<float>();
            return make_node<Flattop>(t0, tlen, w_left, w_right, amp);
        }
        case EnvelopeType::RippleRect: {
            const auto t0 = in.get<double>();
            const auto tlen = in.get<double>();
            const auto amp = in.get<float>();
            const auto w = in.get<double>();
            const auto r0 = in.get<double>();
            const auto r1 = in.get<double>();
            const auto r2 = in.get<double>();
            const auto r3 = in.get<double>();
            return make_node<RippleRect>(t0, tlen, amp, w, r0, r1, r2, r3);
        }
        case EnvelopeType::PowerSineCosine: {
            const auto t0 = in.get<double>();
            const auto tlen = in.get<double>();
            const auto amp = in.get<float>();
            const auto m = in.get<std::int32_t>();
            const auto n = in.get<std::int32_t>();
            const auto k = in.get<double>();
            const auto phase = in.get<double>();
            return make_node<PowerSineCosine>(t0, tlen, amp, m, n, k, phase);
        }
        case EnvelopeType::GaussianXPower: {
            const auto t0 = in.get<double>();
            const auto w = in.get<double>();
            const auto amp = in.get<float>();
            const auto m = in.get<std::int32_t>();
            return make_node<GaussianXPower>(t0, w, amp, m);
        }
        case EnvelopeType::Custom: {
            const auto start = in.get<double>();
            const auto dt = in.get<double>();
            const bool is_complex = in.get_bool();
            const auto count = in.get<std::uint64_t>();
            if (is_complex) return make_node<Custom>(start, dt, read_samples<Complex>(in, count));
            return make_node<Custom>(start, dt, read_samples<float>(in, count));
        }
        case EnvelopeType::MixExp: {
            const auto start = in.get<double>();
            const auto end = in.get<double>();
            const auto df = in.get<double>();
            const auto phase = in.get<double>();
            const bool dynamical = in.get_bool();
            return make_node<MixExp>(start, end, df, phase, dynamical);
        }
        default:
            throw std::runtime_error("Unknown envelope type.");
    }
}

}  // namespace vandrel
