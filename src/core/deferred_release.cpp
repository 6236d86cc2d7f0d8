#include "deferred_release.h"

#include <vector>

namespace vandrel {

namespace {
thread_local std::vector<EnvPtr> pending;
thread_local bool draining = false;
}  // namespace

void release_child(EnvPtr&& child) noexcept {
    if (!child) return;
    try {
        pending.push_back(std::move(child));
    } catch (...) {
        // No memory for the work list: destroy in place, recursively.
        child.reset();
        return;
    }
    if (draining) return;
    draining = true;
    while (!pending.empty()) {
        EnvPtr next = std::move(pending.back());
        pending.pop_back();
        next.reset();  // may push its own children onto the list
    }
    draining = false;
}

}  // namespace vandrel
