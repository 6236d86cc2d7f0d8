#include <cstdint>
#include <stdexcept>
#include <vector>

#include "../composite/env_mix.h"
#include "../composite/env_prod.h"
#include "../composite/env_shift.h"
#include "../composite/env_sum.h"
#include "byte_reader.h"
#include "node_reader.h"
#include "serial.h"

namespace vandrel {

namespace {

// Builds one node from its record; composites come back without children.
EnvPtr read_node(ByteReader& in) {
    const auto type = in.get<std::uint8_t>();
    switch (type) {
        case code(EnvelopeType::EnvMix):
            return std::make_shared<EnvMix>();
        case code(EnvelopeType::EnvShift): {
            const double dt = in.get<double>();
            return std::make_shared<EnvShift>(nullptr, dt);
        }
        case code(EnvelopeType::EnvProd): {
            if (in.get_bool()) return std::make_shared<ComplexEnvProd>(nullptr, in.get<Complex>());
            return std::make_shared<RealEnvProd>(nullptr, in.get<float>());
        }
        case code(EnvelopeType::EnvSum): {
            const auto count = in.get<std::uint64_t>();
            // Each child needs a 4-byte link still to come.
            if (count > in.remaining() / 4)
                throw std::runtime_error("Malformed envelope stream: child count exceeds the input.");
            auto sum = std::make_shared<EnvSum>();
            sum->children.resize(static_cast<std::size_t>(count));
            return sum;
        }
        default:
            if (type < code(EnvelopeType::EnvMix)) return read_primitive(static_cast<EnvelopeType>(type), in);
            throw std::runtime_error("Unknown envelope type.");
    }
}

}  // namespace

EnvPtr deserialization(const std::string& serialized) {
    ByteReader in(serialized);
    const auto n = in.get<std::uint64_t>();
    if (n == 0) throw std::runtime_error("Malformed envelope stream: no nodes.");
    // Every node record takes at least one byte.
    if (n > in.remaining())
        throw std::runtime_error("Malformed envelope stream: node count exceeds the input.");
    std::vector<EnvPtr> nodes;
    nodes.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) nodes.push_back(read_node(in));
    try {
        for (auto& node : nodes) node->resolve_children(in, nodes);
    } catch (...) {
        unlink_all(nodes);
        throw;
    }
    check_links(nodes);
    return nodes[0];
}

}  // namespace vandrel
