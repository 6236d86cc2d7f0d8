#pragma once
#include <unordered_map>

#include "core/abstract_envelope.h"

namespace vandrel {

// Deep copy of an envelope tree: composites are rebuilt, primitives copied
// once each (a primitive shared in the source is shared in the copy).
class DeepCopier {
public:
    EnvPtr copy_node(const AbstractEnvelope& n);

private:
    EnvPtr copy_child(const AbstractEnvelope& n);

    std::unordered_map<const AbstractEnvelope*, EnvPtr> memo_;
};

}  // namespace vandrel
