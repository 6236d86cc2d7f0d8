#pragma once
#include <string>

#include "core/abstract_envelope.h"

namespace vandrel {

// The whole tree rooted at env as one stream: u64 node count, node records
// in depth-first pre-order (shared nodes once), then the child links.
std::string serialization(const AbstractEnvelope& env);

// Rebuilds a tree from a stream. Safe on any input: malformed bytes raise a
// runtime error and build nothing.
EnvPtr deserialization(const std::string& serialized);

}  // namespace vandrel
