#include <stdexcept>

#include "../shapes/gaussian.h"
#include "../shapes/mix_exp.h"
#include "node_reader.h"

namespace vandrel {

EnvPtr read_primitive(EnvelopeType type, ByteReader& in) {
    switch (type) {
        case EnvelopeType::Gaussian: {
            const auto t0 = in.get<double>();
            const auto w = in.get<double>();
            const auto amp = in.get<float>();
            return std::make_shared<Gaussian>(t0, w, amp);
        }
        case EnvelopeType::MixExp: {
            const auto start = in.get<double>();
            const auto end = in.get<double>();
            const auto df = in.get<double>();
            const auto phase = in.get<double>();
            const bool dynamical = in.get_bool();
            return std::make_shared<MixExp>(start, end, df, phase, dynamical);
        }
        default:
            throw std::runtime_error("Unknown envelope type.");
    }
}

}  // namespace vandrel
