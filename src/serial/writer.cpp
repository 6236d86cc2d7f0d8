#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/huge_pages.h"
#include "serial/node_index.h"
#include "serial/record_writer.h"
#include "serial/serial.h"

namespace vandrel {

// Where the writing steps say "map p to the current length of the node list,
// call p's serialize() and append the NodeRecord to the list", this writer
// keeps no NodeRecord and maps only the nodes that several links may reach:
// each record goes straight into the stream's chunks (the same bytes as
// serialize()), and each link gets its node's index as the walk first meets
// it. The numbering is that of a map of every node's address: depth-first
// pre-order, first visit wins.
StreamWriter::StreamWriter(const AbstractEnvelope& root) {
    NodeIndex shared;
    // A node on the path from the root: its child handles, the next one to
    // follow, where its links go and whether its handles may be listed by
    // another sum as well (a sum that shares its store of terms).
    struct Frame {
        ChildView<const EnvPtr> kids;
        std::size_t next;
        std::size_t link;
        bool shared_slots;
    };
    std::vector<Frame, ScratchAllocator<Frame>> path;

    // Numbers the node, writes its record, and makes room for its links,
    // which follow those of every node numbered before it.
    const auto enter = [&](const AbstractEnvelope& n) {
        if (nodes_ >= 0xFFFFFFFEull)
            throw std::runtime_error("Serialization might fail. Check the defined type of SVIT.");
        const auto index = static_cast<std::uint32_t>(nodes_++);
        const ChildView<const EnvPtr> kids = record_writer::put_node(n, records_);
        std::size_t bound = 0;
        for (const EnvPtr& c : kids) bound += c != nullptr;
        if (bound) {
            const bool shared_slots =
                n.type() == EnvelopeType::EnvSum &&
                !static_cast<const EnvSum&>(n).children.sole_holder();
            path.push_back({kids, 0, links_.size(), shared_slots});
            links_.resize(links_.size() + bound);
        }
        return index;
    };

    shared.insert(&root, enter(root));
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.next == top.kids.size()) {
            path.pop_back();
            continue;
        }
        const AbstractEnvelope* c = top.kids[top.next++].get();
        if (!c) continue;
        const std::size_t link = top.link++;
        // A node that one handle alone holds, in a slot that no other sum
        // lists, is reached through this link only: it needs no map entry.
        if (top.shared_slots || c->use_count() != 1) {
            std::uint32_t index = shared.find(c);
            if (index == NodeIndex::kAbsent) {
                index = enter(*c);
                shared.insert(c, index);
            }
            links_[link] = index;
        } else {
            links_[link] = enter(*c);
        }
    }
}

void StreamWriter::copy_to(char* out) const {
    detail::advise_huge_pages(out, size());
    std::memcpy(out, &nodes_, sizeof nodes_);
    out += sizeof nodes_;
    records_.copy_to(out);
    out += records_.size();
    if (!links_.empty()) std::memcpy(out, links_.data(), 4 * links_.size());
}

std::string serialization(const AbstractEnvelope& env) {
    const StreamWriter stream(env);
    std::string out(stream.size(), '\0');
    stream.copy_to(out.data());
    return out;
}

}  // namespace vandrel
