#pragma once
#include <vector>

#include "core/abstract_envelope.h"
#include "core/byte_reader.h"

namespace vandrel {

// Refuses linked node tables that no writer produces and that sampling,
// copying or destruction could not handle: cycles, and an EnvMix whose
// carrier is not a MixExp. Every child handle must be bound. Cuts the links
// of nodes that node 0 does not reach, so that dropping the table frees them
// without a chain of nested destructors.
void check_links(std::vector<EnvPtr>& nodes);

// Cuts every child link of the table, so nodes that point at each other are
// freed with it. Allocates nothing, so it is safe on any failure path.
void unlink_all(std::vector<EnvPtr>& nodes) noexcept;

}  // namespace vandrel
