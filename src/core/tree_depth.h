#pragma once
#include <stdexcept>

namespace vandrel {

// Deepest nesting of composite nodes that any recursive walk accepts. Real
// pulse trees are a handful of levels deep; the limit keeps the native stack
// safe (sanitizer builds included) for trees built by repeated mixing or read
// from a hand-made stream.
inline constexpr int kMaxTreeDepth = 4000;

// Counts the recursion depth of the current thread's walk through an
// envelope tree and refuses to go deeper than kMaxTreeDepth.
class DepthGuard {
public:
    DepthGuard() {
        if (++depth_ > kMaxTreeDepth) {
            --depth_;
            throw std::runtime_error("Envelope tree is too deep: more than 4000 nested composites.");
        }
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    static inline thread_local int depth_ = 0;
};

}  // namespace vandrel
