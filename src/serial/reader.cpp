#include <cstdint>
#include <stdexcept>
#include <vector>

#include "../composite/env_mix.h"
#include "../composite/env_prod.h"
#include "../composite/env_shift.h"
#include "../composite/env_sum.h"
#include "core/byte_reader.h"
#include "node_reader.h"
#include "serial.h"

namespace vandrel {

namespace {

constexpr std::size_t kLinkBytes = sizeof(std::uint32_t);

// Builds one node from its record; composites come back without children.
// `links` receives the number of child indices the node will read later.
EnvPtr read_node(ByteReader& in, std::size_t& links) {
    const auto type = in.get<std::uint8_t>();
    links = 0;
    switch (type) {
        case code(EnvelopeType::EnvMix):
            links = 2;
            return make_node<EnvMix>();
        case code(EnvelopeType::EnvShift): {
            links = 1;
            const double dt = in.get<double>();
            return make_node<EnvShift>(nullptr, dt);
        }
        case code(EnvelopeType::EnvProd): {
            links = 1;
            if (in.get_bool()) return make_node<ComplexEnvProd>(nullptr, in.get<Complex>());
            return make_node<RealEnvProd>(nullptr, in.get<float>());
        }
        case code(EnvelopeType::EnvSum): {
            // Each child needs a link still to come.
            links = in.get_count(kLinkBytes);
            auto sum = make_node<EnvSum>();
            sum->children.assign_empty(links);
            return sum;
        }
        default:
            if (type < code(EnvelopeType::EnvMix))
                return read_primitive(static_cast<EnvelopeType>(type), in);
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
    // The links of all nodes follow the last record, so the links claimed so
    // far plus one byte per record still to come must fit in what is left.
    // This keeps the child tables, summed over all nodes, within the input.
    std::size_t pending_links = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        std::size_t links = 0;
        nodes.push_back(read_node(in, links));
        pending_links += links;
        const std::uint64_t records_left = n - i - 1;
        if (pending_links > in.remaining() / kLinkBytes ||
            records_left > in.remaining() - pending_links * kLinkBytes)
            throw std::runtime_error("Malformed envelope stream: links exceed the input.");
    }
    // Once linked, nodes may point at each other in any pattern; on failure
    // the links are cut so the table frees every node.
    try {
        for (auto& node : nodes) node->resolve_children(in, nodes);
        check_links(nodes);
    } catch (...) {
        unlink_all(nodes);
        throw;
    }
    return nodes[0];
}

}  // namespace vandrel
