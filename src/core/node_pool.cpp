#include "node_pool.h"

#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VANDREL_NO_POOL 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANDREL_NO_POOL 1
#endif
#endif

namespace vandrel::detail {

#if defined(VANDREL_NO_POOL)

void* pool_allocate(std::size_t bytes) { return ::operator new(bytes); }
void pool_deallocate(void* p, std::size_t) noexcept { ::operator delete(p); }

#else

namespace {

constexpr std::size_t kGranule = 16;   // block sizes are multiples of this
constexpr std::size_t kClasses = 16;   // so blocks up to 256 bytes are pooled
constexpr std::size_t kChunk = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// Chunks are never returned; they are recorded here so that they stay
// reachable (for leak checkers) even after the thread that made them ends.
std::mutex chunks_mutex;
std::vector<void*>* chunks = new std::vector<void*>;

struct Pools {
    FreeBlock* head[kClasses] = {};
};
thread_local Pools pools;

void refill(std::size_t cls) {
    const std::size_t size = (cls + 1) * kGranule;
    char* chunk = static_cast<char*>(::operator new(kChunk));
    {
        std::lock_guard<std::mutex> lock(chunks_mutex);
        try {
            chunks->push_back(chunk);
        } catch (...) {
            ::operator delete(chunk);
            throw;
        }
    }
    FreeBlock* head = pools.head[cls];
    for (std::size_t off = 0; off + size <= kChunk; off += size) {
        auto* b = reinterpret_cast<FreeBlock*>(chunk + off);
        b->next = head;
        head = b;
    }
    pools.head[cls] = head;
}

}  // namespace

void* pool_allocate(std::size_t bytes) {
    const std::size_t cls = (bytes + kGranule - 1) / kGranule - 1;
    if (bytes == 0 || cls >= kClasses) return ::operator new(bytes);
    if (!pools.head[cls]) refill(cls);
    FreeBlock* b = pools.head[cls];
    pools.head[cls] = b->next;
    return b;
}

void pool_deallocate(void* p, std::size_t bytes) noexcept {
    const std::size_t cls = (bytes + kGranule - 1) / kGranule - 1;
    if (bytes == 0 || cls >= kClasses) {
        ::operator delete(p);
        return;
    }
    auto* b = static_cast<FreeBlock*>(p);
    b->next = pools.head[cls];
    pools.head[cls] = b;
}

#endif

}  // namespace vandrel::detail
