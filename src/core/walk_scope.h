#pragma once
#include "core/walk_context.h"

namespace vandrel {

// Sets the state of a walk (measuring, spans_only and the window request)
// for one scope and restores it afterwards, also when an error unwinds the
// walk.
class WalkScope {
public:
    WalkScope(WalkContext& walk, bool measuring, WindowRequest window, bool spans_only = false)
        : walk_(walk),
          measuring_(walk.measuring),
          spans_only_(walk.spans_only),
          window_(walk.window) {
        walk.measuring = measuring;
        walk.spans_only = spans_only;
        walk.window = window;
    }
    ~WalkScope() {
        walk_.measuring = measuring_;
        walk_.spans_only = spans_only_;
        walk_.window = window_;
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    WalkContext& walk_;
    bool measuring_;
    bool spans_only_;
    WindowRequest window_;
};

}  // namespace vandrel
