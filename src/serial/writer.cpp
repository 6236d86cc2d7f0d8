#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/byte_writer.h"
#include "serial.h"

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
        const auto& children = records.back().children;
        const std::uint8_t t = records.back().bytes.empty() ? 0 : std::uint8_t(records.back().bytes[0]);
        if (t == code(EnvelopeType::EnvMix) || t == code(EnvelopeType::EnvSum)) {
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
        } else if (!children.empty()) {
            stack.push_back(children.front());
        }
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
