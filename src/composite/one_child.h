#pragma once
#include <string>

#include "core/abstract_envelope.h"
#include "core/tree_depth.h"

namespace vandrel {

// What the one-child composites (a shift, a product, a mix) ask of their
// child, in one place. Each question counts one more level of nesting when
// the child is itself a composite, so that no walk down a chain of
// composites goes deeper than every walk accepts. What is not plain
// forwarding (a shift adding its time, a mix asking its child's end before
// its start) stays with each class.
double child_start(const AbstractEnvelope& child);
double child_end(const AbstractEnvelope& child);
bool child_is_complex(const AbstractEnvelope& child);
// head, then the child's repr, then ")".
std::string child_repr(const char* head, const AbstractEnvelope& child);
// One step of a sampling walk into the child, at the given time offset.
SampledWave<float> sample_child_real(WalkContext& walk, const AbstractEnvelope& child,
                                     double offset);
SampledWave<Complex> sample_child_complex(WalkContext& walk, const AbstractEnvelope& child,
                                          double offset);

// Any other question of the child, under the same count.
template <class Ask>
decltype(auto) ask_child(const AbstractEnvelope& child, Ask&& ask) {
    DepthGuard guard(child.is_composite());
    return ask(child);
}

}  // namespace vandrel
