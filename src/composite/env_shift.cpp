/*
 * Delays one envelope without touching its samples: the delay is added to the child's start and
 * end, and to the offset passed down when sampling, while the other queries go straight to the
 * child.
 */
#include "composite/env_shift.h"

#include "composite/children.h"
#include "composite/factories.h"
#include "composite/one_child.h"
#include "core/byte_writer.h"
#include "core/deferred_release.h"

namespace vandrel {

EnvShift::~EnvShift() { release_child(std::move(child)); }

double EnvShift::start() const { return child_start(*child) + dt; }

double EnvShift::end() const { return child_end(*child) + dt; }

bool EnvShift::is_complex() const { return child_is_complex(*child); }

std::string EnvShift::repr() const { return child_repr("EnvShift(", *child); }

// Delays add up in one node: dt = 3 shifted by 2 asks for the same child with 5.
EnvPtr EnvShift::shift(const double& d) const { return make_shift(child, dt + d); }

SampledWave<float> EnvShift::sample_real(WalkContext& walk, double offset) const {
    return sample_child_real(walk, *child, offset + dt);
}

SampledWave<Complex> EnvShift::sample_complex(WalkContext& walk, double offset) const {
    return sample_child_complex(walk, *child, offset + dt);
}

NodeRecord EnvShift::serialize() const {
    NodeRecord r;
    ByteWriter(r.bytes).put(type_code).put(dt);
    r.children = record_links(*this);
    return r;
}


}  // namespace vandrel
