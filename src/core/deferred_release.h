#pragma once
#include "core/abstract_envelope.h"

namespace vandrel {

// Drops a child handle without recursing: when this was the last handle, the
// child is destroyed from a loop instead of from inside its parent's
// destructor, so dropping a tree of any depth uses constant stack.
void release_child(EnvPtr&& child) noexcept;

}  // namespace vandrel
