#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/bulk_allocator.h"
#include "core/scratch_arena.h"

namespace vandrel {

// Bytes appended in pieces of exact size, kept in chunks that never move, so
// that appending copies nothing already written; copy_to writes them out
// whole. Chunks grow from a few hundred bytes to just under 1 MB, so a small
// tree takes little memory and a large one few allocations. They are tables
// of the call (scratch_arena.h): a stream of a few MB is written into the
// warm region that the process keeps, and a longer one into huge-page
// regions, one page fault per 2 MB rather than per 4 KB. A piece larger than
// a chunk gets a chunk of its own size.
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

    ChunkedBytes() = default;
    ChunkedBytes(const ChunkedBytes&) = delete;
    ChunkedBytes& operator=(const ChunkedBytes&) = delete;
    ~ChunkedBytes() { clear(); }

    // Gives every chunk back; the bytes are then empty.
    void clear() noexcept {
        for (const Chunk& c : chunks_) detail::scratch_deallocate(c.data, c.capacity);
        chunks_.clear();
        next_ = end_ = nullptr;
        capacity_ = size_ = 0;
    }

    void copy_to(char* out) const {
        for (const Chunk& c : chunks_) {
            const std::size_t used = &c == &chunks_.back() ? next_ - c.data : c.used;
            if (used) std::memcpy(out, c.data, used);
            out += used;
        }
    }

private:
    static constexpr std::size_t kFirst = 512;
    // The largest medium block: two to a huge-page region.
    static constexpr std::size_t kLargest = detail::kLargeBlock - 1;

    struct Chunk {
        char* data;
        std::size_t capacity;
        std::size_t used;
    };

    void new_chunk(std::size_t n) {
        if (!chunks_.empty()) chunks_.back().used = next_ - chunks_.back().data;
        const std::size_t capacity = std::max(n, std::min(kLargest, capacity_ ? 2 * capacity_ : kFirst));
        chunks_.reserve(chunks_.size() + 1);  // so that push_back below cannot throw
        char* data = static_cast<char*>(detail::scratch_allocate(capacity));
        chunks_.push_back({data, capacity, 0});
        capacity_ = capacity;
        next_ = data;
        end_ = next_ + capacity_;
    }

    std::vector<Chunk> chunks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace vandrel
