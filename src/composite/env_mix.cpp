#include "composite/env_mix.h"

#include <stdexcept>

#include "composite/children.h"
#include "composite/one_child.h"
#include "core/byte_writer.h"
#include "core/complex_only.h"
#include "core/deferred_release.h"
#include "core/node_pool.h"
#include "core/tree_depth.h"
#include "core/walk_scope.h"
#include "shapes/mix_exp.h"

namespace vandrel {

EnvMix::EnvMix(EnvPtr child_, double df, double phase, bool dynamical)
    : AbstractEnvelope(EnvelopeType::EnvMix), child(std::move(child_)) {
    // Counts this node too, so that no tree deeper than every walk accepts
    // can be built by mixing.
    DepthGuard guard(child->is_composite());
    const double e = child->end();
    const double s = child->start();
    carrier = make_node<MixExp>(s, e, df, phase, dynamical);
}

EnvMix::~EnvMix() {
    release_child(std::move(child));
    release_child(std::move(carrier));
}

double EnvMix::start() const { return child_start(*child); }

double EnvMix::end() const { return child_end(*child); }

std::string EnvMix::repr() const { return child_repr("EnvMix(", *child); }

SampledWave<float> EnvMix::sample_real(WalkContext&, double) const { throw_complex_only(*this); }

SampledWave<Complex> EnvMix::sample_complex(WalkContext& walk, double offset) const {
    SampledWave<Complex> w1 = sample_child_complex(walk, *child, offset);
    // The carrier spans the child, but its duration (after any shift) may
    // round to a sample count one off from the child's own; it then supplies
    // a ramp of the child's length so the product is always defined. A
    // window request was meant for the child alone: the carrier is whole.
    WalkScope whole(walk, walk.measuring, {}, walk.spans_only);
    const bool mix_exp = carrier->type() == EnvelopeType::MixExp;
    if (walk.spans_only) {
        // Only the child's length is used: the carrier's lookups are all
        // that must happen.
        if (mix_exp)
            static_cast<const MixExp&>(*carrier).look_up(walk.cache, offset);
        else
            carrier->sample_complex(walk, offset);
        return w1;
    }
    SampledWave<Complex> w2 = mix_exp ? static_cast<const MixExp&>(*carrier).sample_with_count(
                                            walk, offset, w1.array->size())
                                      : carrier->sample_complex(walk, offset);
    if (!w2.array) {
        // A sum measuring this mix gets its span alone and samples it again
        // when it adds it (MixExp::sample_with_count).
        auto span = make_pooled<LazyArray<Complex>>(Complex(1.0f, 0.0f), nullptr);
        span->partial = true;
        span->logical_size = w1.array->size();
        w1.array = std::move(span);
        return w1;
    }
    w1.array->multiply(*w2.array);
    return w1;
}

NodeRecord EnvMix::serialize() const {
    NodeRecord r;
    ByteWriter(r.bytes).put(type_code);
    r.children = record_links(*this);
    return r;
}


}  // namespace vandrel
