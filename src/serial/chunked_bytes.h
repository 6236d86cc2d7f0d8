#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace vandrel {

// Bytes appended in pieces of exact size, kept in chunks that never move, so
// that appending copies nothing already written; copy_to writes them out
// whole. Chunks grow from a few hundred bytes to 1 MB, so a small tree takes
// little memory and a large one few allocations. A piece larger than a chunk
// gets a chunk of its own size.
class ChunkedBytes {
public:
    // n bytes at the end, for the caller to fill.
    char* take(std::size_t n) {
        if (n > static_cast<std::size_t>(end_ - next_)) new_chunk(n);
        char* at = next_;
        next_ += n;
        size_ += n;
        return at;
    }

    std::size_t size() const { return size_; }

    void copy_to(char* out) const {
        for (const Chunk& c : chunks_) {
            const std::size_t used = &c == &chunks_.back() ? next_ - c.data.get() : c.used;
            if (used) std::memcpy(out, c.data.get(), used);
            out += used;
        }
    }

private:
    static constexpr std::size_t kFirst = 512;
    static constexpr std::size_t kLargest = std::size_t{1} << 20;

    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t used = 0;
    };

    void new_chunk(std::size_t n) {
        if (!chunks_.empty()) chunks_.back().used = next_ - chunks_.back().data.get();
        capacity_ = std::max(n, std::min(kLargest, capacity_ ? 2 * capacity_ : kFirst));
        chunks_.push_back({std::make_unique_for_overwrite<char[]>(capacity_), 0});
        next_ = chunks_.back().data.get();
        end_ = next_ + capacity_;
    }

    std::vector<Chunk> chunks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace vandrel
