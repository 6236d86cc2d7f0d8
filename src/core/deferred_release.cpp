#include "core/deferred_release.h"

#include <vector>

namespace vandrel {

namespace {
// Children are destroyed in place while the chain of nested destructors is
// short; deeper down they go to a work list that a loop drains, so the
// native stack stays bounded whatever the depth of the tree.
constexpr int kInlineDepth = 64;
thread_local int depth = 0;
thread_local bool draining = false;
thread_local std::vector<EnvPtr> pending;
}  // namespace

void release_child(EnvPtr&& child) noexcept {
    if (!child) return;
    if (depth < kInlineDepth) {
        ++depth;
        child.reset();
        --depth;
        return;
    }
    try {
        pending.push_back(std::move(child));
    } catch (...) {
        // No memory for the work list: destroy in place, recursively.
        child.reset();
        return;
    }
    if (draining) return;
    draining = true;
    const int saved = depth;
    while (!pending.empty()) {
        EnvPtr next = std::move(pending.back());
        pending.pop_back();
        depth = 0;
        next.reset();  // may destroy up to kInlineDepth levels, then push the rest
    }
    depth = saved;
    draining = false;
}

}  // namespace vandrel
