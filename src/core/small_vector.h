#pragma once
#include <cstddef>
#include <utility>
#include <vector>

namespace vandrel {

// A vector that keeps its first N elements inline. Lazy arrays carry zero or
// one multiplier almost always; keeping them inline saves an allocation per
// sampled pulse.
template <class T, std::size_t N>
class SmallVector {
public:
    SmallVector() = default;
    SmallVector(const SmallVector& o) : heap_(o.heap_), size_(o.size_) {
        if (heap_.empty())
            for (std::size_t i = 0; i < size_; ++i) inline_[i] = o.inline_[i];
    }
    SmallVector& operator=(const SmallVector&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    const T& back() const { return data()[size_ - 1]; }

    void reserve(std::size_t n) {
        if (n > N || !heap_.empty()) spill(n);
    }

    void push_back(T value) {
        if (heap_.empty() && size_ < N) {
            inline_[size_++] = std::move(value);
            return;
        }
        spill(size_ + 1);
        heap_.push_back(std::move(value));
        ++size_;
    }

private:
    const T* data() const { return heap_.empty() ? inline_ : heap_.data(); }

    // Moves the inline elements to the heap once more room is needed.
    void spill(std::size_t capacity) {
        if (heap_.empty()) {
            std::vector<T> moved;
            moved.reserve(capacity > 2 * N ? capacity : 2 * N);
            for (std::size_t i = 0; i < size_; ++i) moved.push_back(inline_[i]);
            heap_ = std::move(moved);
            for (std::size_t i = 0; i < size_; ++i) inline_[i] = T();
        } else if (capacity > heap_.capacity()) {
            // Geometric growth: a list grown one element at a time (nested
            // carrier mixes) must not be copied at every step.
            heap_.reserve(capacity > 2 * heap_.capacity() ? capacity : 2 * heap_.capacity());
        }
    }

    T inline_[N];
    std::vector<T> heap_;
    std::size_t size_ = 0;
};

}  // namespace vandrel
