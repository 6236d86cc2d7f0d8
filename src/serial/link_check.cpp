#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "../composite/env_mix.h"
#include "../composite/env_prod.h"
#include "../composite/env_shift.h"
#include "../composite/env_sum.h"
#include "node_reader.h"

namespace vandrel {

namespace {

std::vector<EnvPtr*> child_slots(AbstractEnvelope& n) {
    switch (n.type()) {
        case EnvelopeType::EnvMix: {
            auto& m = static_cast<EnvMix&>(n);
            return {&m.child, &m.carrier};
        }
        case EnvelopeType::EnvShift:
            return {&static_cast<EnvShift&>(n).child};
        case EnvelopeType::EnvProd:
            if (auto* r = dynamic_cast<RealEnvProd*>(&n)) return {&r->child};
            return {&dynamic_cast<ComplexEnvProd&>(n).child};
        case EnvelopeType::EnvSum: {
            std::vector<EnvPtr*> out;
            for (auto& c : static_cast<EnvSum&>(n).children) out.push_back(&c);
            return out;
        }
        default:
            return {};
    }
}

}  // namespace

void unlink_all(std::vector<EnvPtr>& nodes) {
    for (auto& n : nodes)
        if (n)
            for (EnvPtr* slot : child_slots(*n)) slot->reset();
}

void check_links(std::vector<EnvPtr>& nodes) {
    std::unordered_map<const AbstractEnvelope*, std::size_t> id;
    id.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) id.emplace(nodes[i].get(), i);

    std::vector<std::vector<std::size_t>> edges(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (EnvPtr* slot : child_slots(*nodes[i])) edges[i].push_back(id.at(slot->get()));
        if (nodes[i]->type() == EnvelopeType::EnvMix) {
            const auto& m = static_cast<const EnvMix&>(*nodes[i]);
            if (m.carrier->type() != EnvelopeType::MixExp) {
                unlink_all(nodes);
                throw std::runtime_error("Malformed envelope stream: EnvMix carrier is not a MixExp.");
            }
        }
    }

    // Iterative three-colour depth-first search over every node.
    enum : std::uint8_t { White, Grey, Black };
    std::vector<std::uint8_t> colour(nodes.size(), White);
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    for (std::size_t root = 0; root < nodes.size(); ++root) {
        if (colour[root] != White) continue;
        stack.emplace_back(root, 0);
        colour[root] = Grey;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next < edges[node].size()) {
                const std::size_t c = edges[node][next++];
                if (colour[c] == Grey) {
                    unlink_all(nodes);
                    throw std::runtime_error("Malformed envelope stream: links form a cycle.");
                }
                if (colour[c] == White) {
                    colour[c] = Grey;
                    stack.emplace_back(c, 0);
                }
            } else {
                colour[node] = Black;
                stack.pop_back();
            }
        }
    }
}

}  // namespace vandrel
