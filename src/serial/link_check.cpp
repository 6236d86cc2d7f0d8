#include <algorithm>
#include <cstdint>
#include <stdexcept>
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

void unlink_all(NodeTable& nodes) noexcept {
    for (auto& n : nodes)
        if (n) unlink(*n);
}

void check_links(NodeTable& nodes, const LinkTable& links) {
    // Every walk over a tree (sampling, copying, repr) visits a node shared
    // by several parents once per path to it. Sums never contain sums in the
    // trees that the operators and batch functions build: below the one sum
    // at the root every path is a chain of at most kMaxTreeDepth composites,
    // each with at most one carrier beside it, so such a tree unfolds to at
    // most (2 * kMaxTreeDepth + 3) nodes per link. Nested sums sharing
    // children can instead unfold to 2^depth nodes from a few hundred bytes;
    // streams beyond that bound (or beyond 2^30 nodes) are refused.
    constexpr std::uint64_t kCap = std::uint64_t(1) << 30;

    // One word per node: white, grey (on the search path), black (finished
    // by a search from a node other than 0), or reached: finished by the
    // search from node 0, whose count of unfolded nodes is the word minus
    // Reached, saturated at kCap + 1. A saturated count compares with any
    // bound up to kCap as the exact count would.
    enum : std::uint32_t { White, Grey, Black, Reached };
    std::vector<std::uint32_t, ScratchAllocator<std::uint32_t>> state(nodes.size(), White);
    std::uint64_t reached_links = 0;

    // Iterative depth-first search over every node, node 0 first; a grey
    // child is a back edge, hence a cycle. What the search from node 0
    // finishes is exactly what the root reaches, children before parents.
    std::vector<std::pair<std::size_t, std::size_t>, ScratchAllocator<std::pair<std::size_t, std::size_t>>> stack;
    for (std::size_t root = 0; root < nodes.size(); ++root) {
        if (state[root] != White) continue;
        stack.emplace_back(root, 0);
        state[root] = Grey;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            const std::size_t kids = links.count(node);
            if (next < kids) {
                const std::uint32_t c = links.child(node, next++);
                if (state[c] == Grey)
                    throw std::runtime_error("Malformed envelope stream: links form a cycle.");
                if (state[c] == White) {
                    state[c] = Grey;
                    stack.emplace_back(c, 0);
                }
                continue;
            }
            if (root == 0) {
                std::uint64_t total = 1;
                for (std::size_t k = 0; k < kids && total <= kCap; ++k)
                    total += state[links.child(node, k)] - Reached;
                state[node] = Reached + static_cast<std::uint32_t>(std::min(total, kCap + 1));
                reached_links += kids;
            } else {
                state[node] = Black;
            }
            stack.pop_back();
        }
    }

    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (state[i] < Reached) unlink(*nodes[i]);

    const std::uint64_t kMaxUnfolded =
        std::min<std::uint64_t>(kCap, (2 * kMaxTreeDepth + 3) * (reached_links + 1));
    if (state[0] - Reached > kMaxUnfolded)
        throw std::runtime_error(
            "Malformed envelope stream: shared nodes unfold to too many nodes.");
}

}  // namespace vandrel
