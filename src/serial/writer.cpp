#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/byte_writer.h"
#include "serial/serial.h"

namespace vandrel {

std::string serialization(const AbstractEnvelope& env) {
    std::vector<NodeRecord> records;
    std::unordered_map<const AbstractEnvelope*, std::uint32_t> index;
    // Depth-first pre-order, first visit wins. An explicit stack keeps very
    // deep trees from exhausting the native stack.
    std::vector<const AbstractEnvelope*> stack{&env};
    while (!stack.empty()) {
        const AbstractEnvelope* p = stack.back();
        stack.pop_back();
        if (!p || index.count(p)) continue;
        if (records.size() >= 0xFFFFFFFEull)
            throw std::runtime_error("Serialization might fail. Check the defined type of SVIT.");
        index.emplace(p, static_cast<std::uint32_t>(records.size()));
        records.push_back(p->serialize());
        // The record's links are the node's children, in order: the first
        // goes on top of the stack, so the records come in pre-order.
        const auto& links = records.back().children;
        for (auto it = links.rbegin(); it != links.rend(); ++it) stack.push_back(*it);
    }

    std::string out;
    ByteWriter w(out);
    w.put<std::uint64_t>(records.size());
    for (const auto& r : records) out += r.bytes;
    for (const auto& r : records)
        for (const AbstractEnvelope* c : r.children)
            if (c) w.put<std::uint32_t>(index.at(c));
    return out;
}

}  // namespace vandrel
