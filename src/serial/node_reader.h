#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/abstract_envelope.h"
#include "core/scratch_arena.h"

namespace vandrel {

// The reader's nodes by index. This and the other tables of one read live
// for the call only: the scratch allocator gives them warm memory, or
// huge-page regions when they are megabytes long, instead of fresh small
// pages of the heap that a stream of a million pulses would fault in one by
// one.
using NodeTable = std::vector<EnvPtr, ScratchAllocator<EnvPtr>>;

// The links of a stream's nodes as the reader bound them: node i's child
// indices are the u32 values in bytes [first[i], first[i + 1]) of the
// stream. Checking reads them there, so it needs no map from nodes to their
// indices.
struct LinkTable {
    std::string_view stream;
    std::vector<std::size_t, ScratchAllocator<std::size_t>> first;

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
void check_links(NodeTable& nodes, const LinkTable& links);

// Cuts every child link of the table, so nodes that point at each other are
// freed with it. Allocates nothing, so it is safe on any failure path.
void unlink_all(NodeTable& nodes) noexcept;

}  // namespace vandrel
