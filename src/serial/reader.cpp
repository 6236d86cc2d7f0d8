#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "composite/children.h"
#include "core/byte_reader.h"
#include "core/huge_pages.h"
#include "serial/node_reader.h"
#include "serial/record_reader.h"
#include "serial/serial.h"

namespace vandrel {

namespace {

constexpr std::size_t kLinkBytes = sizeof(std::uint32_t);

// Builds one node from its record, as the class of its type code reads it.
EnvPtr read_node(ByteReader& in) {
    const auto type = in.get<std::uint8_t>();
    // The two product classes share a code; the kind byte after it tells
    // them apart.
    const std::uint8_t kind = type == code(EnvelopeType::EnvProd) && in.get_bool();
    return visit_type(
        EnvelopeTypes{}, type, kind,
        [&](auto entry) {
            using Class = typename decltype(entry)::type;
            return record_reader::read_record(std::type_identity<Class>{}, in);
        },
        []() -> EnvPtr { throw std::runtime_error("Unknown envelope type."); });
}

}  // namespace

EnvPtr deserialization(std::string_view serialized) {
    // The tables of the read are its passing state, as the writer's are
    // (writer.cpp): freeing them does not trim the heap.
    const detail::HeapTrimPause pause;
    ByteReader in(serialized);
    const auto n = in.get<std::uint64_t>();
    if (n == 0) throw std::runtime_error("Malformed envelope stream: no nodes.");
    // Every node record takes at least one byte.
    if (n > in.remaining())
        throw std::runtime_error("Malformed envelope stream: node count exceeds the input.");
    NodeTable nodes;
    nodes.reserve(static_cast<std::size_t>(n));
    // The links of all nodes follow the last record, so the links claimed so
    // far plus one byte per record still to come must fit in what is left.
    // This keeps the child tables, summed over all nodes, within the input.
    std::size_t pending_links = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const AbstractEnvelope& node = *nodes.emplace_back(read_node(in));
        // The node reads one link for each of its child handles.
        pending_links += children(node).size();
        const std::uint64_t records_left = n - i - 1;
        if (pending_links > in.remaining() / kLinkBytes ||
            records_left > in.remaining() - pending_links * kLinkBytes)
            throw std::runtime_error("Malformed envelope stream: links exceed the input.");
    }
    // Once linked, nodes may point at each other in any pattern; on failure
    // the links are cut so the table frees every node.
    try {
        LinkTable links{serialized, {}};
        links.first.reserve(nodes.size() + 1);
        // Each node's links, in the order children() lists its handles: a
        // mix's child before its carrier, a sum's terms in order. A carrier
        // of another class is refused once every link is read, so that a
        // link that cannot be read is reported first.
        bool foreign_carrier = false;
        for (auto& node : nodes) {
            links.first.push_back(in.position());
            for (EnvPtr& link : children(*node)) link = in.get_link(nodes);
            if (node->type() == EnvelopeType::EnvMix)
                foreign_carrier |=
                    static_cast<const EnvMix&>(*node).carrier->type() != EnvelopeType::MixExp;
        }
        links.first.push_back(in.position());
        if (foreign_carrier)
            throw std::runtime_error("Malformed envelope stream: EnvMix carrier is not a MixExp.");
        check_links(nodes, links);
    } catch (...) {
        unlink_all(nodes);
        throw;
    }
    return nodes[0];
}

}  // namespace vandrel
