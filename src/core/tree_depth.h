#pragma once
#include <stdexcept>

namespace vandrel {

// Deepest nesting of composite nodes that any recursive walk accepts. Real
// pulse trees are a handful of levels deep; the limit keeps the native stack
// safe (sanitizer builds included) for trees built by repeated mixing or read
// from a hand-made stream.
inline constexpr int kMaxTreeDepth = 4000;

// Counts the recursion depth of a walk through an envelope tree and refuses
// to go deeper than kMaxTreeDepth. A decode counts in its WalkContext (which
// one thread uses at a time); all other walks count per thread. A
// guard that is not active counts nothing: nodes count a level only when the
// walk goes on into a composite child, so shallow trees cost nothing.
class DepthGuard {
public:
    DepthGuard() : DepthGuard(true) {}
    explicit DepthGuard(bool active) : depth_(active ? &thread_depth_ : nullptr) { enter(); }
    explicit DepthGuard(int& counter, bool active = true) : depth_(active ? &counter : nullptr) {
        enter();
    }
    ~DepthGuard() {
        if (depth_) --*depth_;
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    void enter() {
        if (depth_ && ++*depth_ > kMaxTreeDepth) {
            --*depth_;
            depth_ = nullptr;
            throw std::runtime_error(
                "Envelope tree is too deep: more than 4000 nested composites.");
        }
    }

    int* depth_;
    static inline thread_local int thread_depth_ = 0;
};

}  // namespace vandrel
