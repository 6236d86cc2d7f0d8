#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/abstract_envelope.h"

namespace vandrel {

// The links of a stream's nodes as the reader bound them: node i's child
// indices are the u32 values in bytes [first[i], first[i + 1]) of the
// stream. Checking reads them there, so it needs no map from nodes to their
// indices.
struct LinkTable {
    std::string_view stream;
    std::vector<std::size_t> first;

    std::size_t count(std::size_t node) const { return (first[node + 1] - first[node]) / 4; }
    std::uint32_t child(std::size_t node, std::size_t k) const {
        std::uint32_t index;
        std::memcpy(&index, stream.data() + first[node] + 4 * k, sizeof index);
        return index;
    }
};

// Refuses linked node tables that no writer produces and that sampling,
// copying or destruction could not handle: links that form a cycle, and
// shared nodes that unfold to too many. Cuts the links of nodes that node 0
// does not reach, so that dropping the table frees them without a chain of
// nested destructors.
void check_links(std::vector<EnvPtr>& nodes, const LinkTable& links);

// Cuts every child link of the table, so nodes that point at each other are
// freed with it. Allocates nothing, so it is safe on any failure path.
void unlink_all(std::vector<EnvPtr>& nodes) noexcept;

}  // namespace vandrel
