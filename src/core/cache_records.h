#pragma once
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace vandrel {

// Something an object outside a cache keeps about that cache (a sum's warm
// record of where its terms lie), which is of no use once the cache is gone.
class CacheRecord {
public:
    // The cache is going: let go of the memory now.
    virtual void cache_gone() noexcept = 0;

protected:
    ~CacheRecord() = default;
};

// The records kept about one cache, each through a weak link, so that they
// let go of their memory when the cache goes rather than when their owner
// next decodes. Links to records already gone are dropped as the list grows.
class CacheRecords {
public:
    CacheRecords() = default;
    CacheRecords(const CacheRecords&) = delete;
    CacheRecords& operator=(const CacheRecords&) = delete;
    ~CacheRecords() {
        for (const auto& link : links_)
            if (const auto record = link.lock()) record->cache_gone();
    }

    void add(std::weak_ptr<CacheRecord> record) {
        if (links_.size() >= prune_at_) {
            std::erase_if(links_, [](const auto& link) { return link.expired(); });
            prune_at_ = std::max<std::size_t>(16, 2 * links_.size());
        }
        links_.push_back(std::move(record));
    }

private:
    std::vector<std::weak_ptr<CacheRecord>> links_;
    std::size_t prune_at_ = 16;
};

}  // namespace vandrel
