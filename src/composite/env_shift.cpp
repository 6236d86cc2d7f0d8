#include "composite/env_shift.h"

#include "composite/factories.h"
#include "composite/repr_text.h"
#include "core/byte_reader.h"
#include "core/byte_writer.h"
#include "core/deferred_release.h"
#include "core/tree_depth.h"
#include "core/walk_context.h"

namespace vandrel {

EnvShift::~EnvShift() { release_child(std::move(child)); }

double EnvShift::start() const {
    DepthGuard guard(child->is_composite());
    return child->start() + dt;
}

double EnvShift::end() const {
    DepthGuard guard(child->is_composite());
    return child->end() + dt;
}

bool EnvShift::is_complex() const {
    DepthGuard guard(child->is_composite());
    return child->is_complex();
}

std::string EnvShift::repr() const {
    DepthGuard guard(child->is_composite());
    const std::string inner = child->repr();
    return enclose("EnvShift(", inner);
}

EnvPtr EnvShift::shift(const double& d) const { return make_shift(child, dt + d); }

SampledWave<float> EnvShift::sample_real(WalkContext& walk, double offset) const {
    DepthGuard guard(walk.depth, child->is_composite());
    return child->sample_real(walk, offset + dt);
}

SampledWave<Complex> EnvShift::sample_complex(WalkContext& walk, double offset) const {
    DepthGuard guard(walk.depth, child->is_composite());
    return child->sample_complex(walk, offset + dt);
}

NodeRecord EnvShift::serialize() const {
    NodeRecord r;
    ByteWriter(r.bytes).put(type_code).put(dt);
    r.children.push_back(child.get());
    return r;
}

void EnvShift::resolve_children(ByteReader& in, const std::vector<EnvPtr>& nodes) {
    child = in.get_link(nodes);
}

}  // namespace vandrel
