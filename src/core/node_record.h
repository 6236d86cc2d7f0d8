#pragma once
#include <string>
#include <vector>

namespace vandrel {

class AbstractEnvelope;

// One node of the binary format: its record bytes (type byte first) and its
// direct children in link order.
struct NodeRecord {
    std::string bytes;
    std::vector<const AbstractEnvelope*> children;
};

}  // namespace vandrel
