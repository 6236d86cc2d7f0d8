#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "composite/children.h"
#include "core/tree_depth.h"
#include "serial/node_reader.h"

namespace vandrel {

namespace {

void unlink(AbstractEnvelope& n) noexcept {
    for (EnvPtr& c : children(n)) c.reset();
}

}  // namespace

void unlink_all(std::vector<EnvPtr>& nodes) noexcept {
    for (auto& n : nodes)
        if (n) unlink(*n);
}

void check_links(std::vector<EnvPtr>& nodes) {
    std::unordered_map<const AbstractEnvelope*, std::size_t> id;
    id.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) id.emplace(nodes[i].get(), i);
    auto index_of = [&](const EnvPtr& p) { return id.at(p.get()); };

    for (const auto& n : nodes) {
        if (n->type() != EnvelopeType::EnvMix) continue;
        const auto& m = static_cast<const EnvMix&>(*n);
        if (m.carrier->type() != EnvelopeType::MixExp)
            throw std::runtime_error("Malformed envelope stream: EnvMix carrier is not a MixExp.");
    }

    // Iterative three-colour depth-first search over every node, node 0
    // first; a grey child is a back edge, hence a cycle. What the search
    // from node 0 blackens is exactly what the root reaches.
    enum : std::uint8_t { White, Grey, Black };
    std::vector<std::uint8_t> colour(nodes.size(), White);
    std::vector<std::uint8_t> reached;
    std::vector<std::size_t> finished;  // what node 0 reaches, children first
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    for (std::size_t root = 0; root < nodes.size(); ++root) {
        if (colour[root] != White) continue;
        stack.emplace_back(root, 0);
        colour[root] = Grey;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            const auto kids = children(std::as_const(*nodes[node]));
            if (next < kids.size()) {
                const std::size_t c = index_of(kids[next++]);
                if (colour[c] == Grey)
                    throw std::runtime_error("Malformed envelope stream: links form a cycle.");
                if (colour[c] == White) {
                    colour[c] = Grey;
                    stack.emplace_back(c, 0);
                }
            } else {
                colour[node] = Black;
                if (root == 0) finished.push_back(node);
                stack.pop_back();
            }
        }
        if (root == 0) reached = colour;
    }

    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (reached[i] != Black) unlink(*nodes[i]);

    // Every walk over a tree (sampling, copying, repr) visits a node shared
    // by several parents once per path to it. Sums never contain sums in the
    // trees that the operators and batch functions build: below the one sum
    // at the root every path is a chain of at most kMaxTreeDepth composites,
    // each with at most one carrier beside it, so such a tree unfolds to at
    // most (2 * kMaxTreeDepth + 3) nodes per link. Nested sums sharing
    // children can instead unfold to 2^depth nodes from a few hundred bytes;
    // streams beyond that bound (or beyond 2^30 nodes) are refused.
    std::uint64_t links = 0;
    for (const std::size_t n : finished) links += children(std::as_const(*nodes[n])).size();
    const std::uint64_t kMaxUnfolded =
        std::min<std::uint64_t>(std::uint64_t(1) << 30, (2 * kMaxTreeDepth + 3) * (links + 1));
    std::vector<std::uint64_t> unfolded(nodes.size(), 0);
    for (const std::size_t n : finished) {
        std::uint64_t total = 1;
        const auto kids = children(std::as_const(*nodes[n]));
        for (std::size_t k = 0; k < kids.size() && total <= kMaxUnfolded; ++k)
            total += unfolded[index_of(kids[k])];
        unfolded[n] = total > kMaxUnfolded ? kMaxUnfolded + 1 : total;
    }
    if (unfolded[0] > kMaxUnfolded)
        throw std::runtime_error(
            "Malformed envelope stream: shared nodes unfold to too many nodes.");
}

}  // namespace vandrel
