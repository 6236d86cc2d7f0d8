#include "batch/align.h"

#include <stdexcept>

#include "composite/env_sum.h"
#include "composite/factories.h"
#include "core/tree_depth.h"

namespace vandrel {

EnvPtr align(const EnvPtr& env, const std::vector<double>& dt) {
    DepthGuard guard;
    auto result = make_sum();
    if (env->type() == EnvelopeType::EnvSum) {
        for (const auto& child : static_cast<const EnvSum&>(*env).children)
            // Splices r's terms into a sum no one else holds yet: not an
            // extension of an existing sum, so no warm record retires.
            result->append(align(child, dt));
        return result;
    }
    result->children.reserve(dt.size());
    for (const double d : dt) result->children.push_back(env->shift(d));
    return result;
}

namespace {

// Shift first, then scale: mul folds into the product that shift may have
// pushed below, so every copy keeps the normal form.
template <class T>
EnvPtr align_scaled(const EnvPtr& env, const std::vector<double>& dt, const std::vector<T>& amp) {
    if (dt.size() != amp.size()) throw std::runtime_error("dt and amp must have the same size.");
    DepthGuard guard;
    auto result = make_sum();
    if (env->type() == EnvelopeType::EnvSum) {
        for (const auto& child : static_cast<const EnvSum&>(*env).children)
            result->append(align_scaled(child, dt, amp));
        return result;
    }
    result->children.reserve(dt.size());
    for (std::size_t i = 0; i < dt.size(); ++i)
        result->children.push_back(env->shift(dt[i])->mul(amp[i]));
    return result;
}

}  // namespace

EnvPtr align(const EnvPtr& env, const std::vector<double>& dt, const std::vector<float>& amp) {
    return align_scaled(env, dt, amp);
}

EnvPtr align(const EnvPtr& env, const std::vector<double>& dt, const std::vector<Complex>& amp) {
    return align_scaled(env, dt, amp);
}

}  // namespace vandrel
