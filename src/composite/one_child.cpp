/*
 * Runs each call into a child while a local DepthGuard is alive, so levels add up along nested
 * calls. Sampling keeps its count in the walk's depth; the other questions have no walk to carry
 * it.
 */
#include "composite/one_child.h"

#include "composite/repr_text.h"
#include "core/walk_context.h"

namespace vandrel {

double child_start(const AbstractEnvelope& child) {
    DepthGuard guard(child.is_composite());
    return child.start();
}

double child_end(const AbstractEnvelope& child) {
    DepthGuard guard(child.is_composite());
    return child.end();
}

bool child_is_complex(const AbstractEnvelope& child) {
    DepthGuard guard(child.is_composite());
    return child.is_complex();
}

std::string child_repr(const char* head, const AbstractEnvelope& child) {
    DepthGuard guard(child.is_composite());
    const std::string inner = child.repr();
    return enclose(head, inner);
}

SampledWave<float> sample_child_real(WalkContext& walk, const AbstractEnvelope& child,
                                     double offset) {
    DepthGuard guard(walk.depth, child.is_composite());
    // Follows the guard, so the depth reported already includes a composite child's own level.
    walk.reached(walk.depth);
    return child.sample_real(walk, offset);
}

SampledWave<Complex> sample_child_complex(WalkContext& walk, const AbstractEnvelope& child,
                                          double offset) {
    DepthGuard guard(walk.depth, child.is_composite());
    // From depth 3, a composite child is reported at 4 and a primitive at 3.
    walk.reached(walk.depth);
    return child.sample_complex(walk, offset);
}

}  // namespace vandrel
