#include "composite/term_list.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/bulk_allocator.h"
#include "core/deferred_release.h"

namespace vandrel {

// Slots [0, used) hold terms. The store counts its lists by length: `tip`
// those exactly used long, `shorter` the others, one entry per length in
// ascending order. Every slot below used is held by at least one list, so
// when tip drops to zero the slots down to the longest list left are free.
// The counts cost nothing per term: an entry per distinct length of the
// lists alive, and in the common cases (sum(), a train and its rejected
// extensions, a list built on its own) none or one.
struct TermList::Store {
    // A count that would overflow stays here for good: the slots it guards
    // are then kept until the store goes, never released early.
    static constexpr std::uint32_t kPinned = std::numeric_limits<std::uint32_t>::max();
    struct Held {
        std::size_t length;
        std::uint32_t lists;  // 0: none left; dropped lazily
    };

    std::mutex mutex;  // guards everything below and the slot at used
    std::size_t used = 0;
    std::size_t capacity = 0;
    std::uint32_t tip = 0;
    std::size_t vacant = 0;  // entries of shorter with no list left
    std::vector<Held> shorter;
    // The slots follow the header.

    EnvPtr* slots() { return reinterpret_cast<EnvPtr*>(this + 1); }

    static std::size_t bytes(std::size_t capacity) {
        return sizeof(Store) + capacity * sizeof(EnvPtr);
    }

    static void up(std::uint32_t& c) {
        if (c != kPinned) ++c;
    }

    std::vector<Held>::iterator find(std::size_t n) {
        return std::lower_bound(shorter.begin(), shorter.end(), n,
                                [](const Held& h, std::size_t v) { return h.length < v; });
    }

    // Counts one more list of length n (an empty list holds no slot and is
    // not counted). Called with the lock held, or by the store's one list.
    void hold(std::size_t n) {
        if (!n) return;
        if (n == used) return up(tip);
        auto it = find(n);
        if (it == shorter.end() || it->length != n) {
            shorter.insert(it, Held{n, 1});  // not reached: a copy has a live twin
            return;
        }
        if (!it->lists) --vacant;
        up(it->lists);
    }
    void unhold(std::size_t n) noexcept {
        if (!n) return;
        if (n == used) {
            if (tip != kPinned) --tip;
            return;
        }
        auto it = find(n);
        if (it == shorter.end() || it->length != n || it->lists == kPinned) return;
        if (--it->lists == 0 && ++vacant > shorter.size() / 2) {
            std::erase_if(shorter, [](const Held& h) { return h.lists == 0; });
            vacant = 0;
        }
    }

    void add_holder(std::size_t n) {
        std::lock_guard<std::mutex> lock(mutex);
        hold(n);
    }
    // A list of length n puts e into slot n when that is the next free slot,
    // and counts as a list of length n + 1 from then on.
    bool try_push(std::size_t n, EnvPtr& e) {
        std::lock_guard<std::mutex> lock(mutex);
        return push_unlocked(n, e);
    }
    // The same for the one list that holds this store, which no one else
    // can reach.
    bool push_unlocked(std::size_t n, EnvPtr& e) {
        if (used != n || n >= capacity) return false;
        // The other lists of this length stay behind, one shorter than the
        // new tip. (The entry is made first: should it fail, nothing changed.)
        if (n && tip != 1 && tip != 0) {
            shorter.push_back(Held{n, tip == kPinned ? kPinned : tip - 1});
        }
        tip = 1;
        ::new (slots() + n) EnvPtr(std::move(e));
        used = n + 1;
        return true;
    }
    // Whether a list of length n may append count terms in place.
    bool can_extend(std::size_t n, std::size_t count) {
        std::lock_guard<std::mutex> lock(mutex);
        return used == n && capacity - n >= count;
    }
    // Takes the last slot's term out (into the empty out) when no list
    // holds that slot.
    bool take_unheld_last(EnvPtr& out) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!used || tip) return false;
        while (!shorter.empty() && !shorter.back().lists) {
            shorter.pop_back();
            --vacant;
        }
        --used;
        out = std::move(slots()[used]);
        slots()[used].~EnvPtr();
        if (!shorter.empty() && shorter.back().length == used) {
            tip = shorter.back().lists;  // the longest list left is the tip now
            shorter.pop_back();
        }
        return true;
    }
};

static_assert(alignof(EnvPtr) <= alignof(std::max_align_t));

void TermList::StoreDeleter::operator()(Store* s) const noexcept {
    // Only pinned slots are left by now: every list has released its own.
    const std::size_t n = s->used;
    EnvPtr* slots = s->slots();
    // Through release_child, so a deep tree still unwinds in bounded stack.
    for (std::size_t i = 0; i < n; ++i) {
        release_child(std::move(slots[i]));
        slots[i].~EnvPtr();
    }
    const std::size_t capacity = s->capacity;
    s->~Store();
    detail::bulk_deallocate(s, Store::bytes(capacity));
}

std::shared_ptr<TermList::Store> TermList::new_store(std::size_t capacity) {
    if (capacity > (static_cast<std::size_t>(-1) - sizeof(Store)) / sizeof(EnvPtr))
        throw std::bad_array_new_length();
    void* raw = detail::bulk_allocate(Store::bytes(capacity));
    Store* s = ::new (raw) Store;
    s->capacity = capacity;
    // Should the control block fail to allocate, shared_ptr itself calls the
    // deleter on s before the exception leaves.
    return std::shared_ptr<Store>(s, StoreDeleter{});
}

TermList::TermList(const TermList& other) : store_(other.store_), size_(other.size_) {
    if (store_) store_->add_holder(size_);
}

TermList::TermList(TermList&& other) noexcept
    : store_(std::move(other.store_)), size_(std::exchange(other.size_, 0)) {}

TermList& TermList::operator=(const TermList& other) {
    if (this != &other) {
        TermList copy(other);
        swap(copy);
    }
    return *this;
}

TermList& TermList::operator=(TermList&& other) noexcept {
    if (this != &other) {
        TermList taken(std::move(other));
        swap(taken);
    }
    return *this;
}

TermList::~TermList() { leave(); }

void TermList::swap(TermList& other) noexcept {
    store_.swap(other.store_);
    std::swap(size_, other.size_);
}

void TermList::leave() noexcept {
    if (!store_) return;
    const std::shared_ptr<Store> store = std::move(store_);
    const std::size_t n = std::exchange(size_, 0);
    {
        std::lock_guard<std::mutex> lock(store->mutex);
        store->unhold(n);
    }
    // The slots past the longest list left go now, last first and outside
    // the lock: dropping a term may drop other sums on this same store.
    EnvPtr term;
    while (store->take_unheld_last(term)) release_child(std::move(term));
}

const EnvPtr* TermList::begin() const { return store_ ? store_->slots() : nullptr; }

void TermList::copy_to_new_store(std::size_t n) {
    const std::size_t capacity = std::max<std::size_t>({n, size_ * 2, 4});
    auto fresh = new_store(capacity);
    EnvPtr* dst = fresh->slots();
    const EnvPtr* src = begin();
    for (std::size_t i = 0; i < size_; ++i) ::new (dst + i) EnvPtr(src[i]);  // cannot throw
    fresh->used = size_;
    fresh->hold(size_);  // no one else sees the new store yet
    // The old store loses this list when `old` goes.
    TermList old;
    old.store_ = std::exchange(store_, std::move(fresh));
    old.size_ = size_;
}

bool TermList::sole_holder() const {
    if (store_.use_count() != 1) return false;
    // Whoever held the store before has let go of it: see all it wrote.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
}

void TermList::push_back(EnvPtr e) {
    // A list built term by term on a store of its own (align, mix, copies,
    // a stream's sums) takes no lock: a list being extended is not used
    // anywhere else meanwhile, so no one can start sharing its store.
    if (store_ && (sole_holder() ? store_->push_unlocked(size_, e) : store_->try_push(size_, e))) {
        ++size_;
        return;
    }
    copy_to_new_store(size_ + 1);
    store_->try_push(size_, e);  // the next slot of a new store is free
    ++size_;
}

void TermList::append(const TermList& other) {
    const std::size_t count = other.size_;
    if (!count) return;
    reserve_for_extend(count);
    // When other is this list, its terms are this list's first count terms,
    // wherever the store that holds them now is.
    const bool self = &other == this;
    for (std::size_t i = 0; i < count; ++i) push_back(self ? (*this)[i] : other[i]);
}

void TermList::reserve(std::size_t n) {
    if (n > size_) reserve_for_extend(n - size_);
}

void TermList::reserve_for_extend(std::size_t count) {
    // Room to append in place: the next slot is still free and the store is
    // large enough. Otherwise a store of this list's own, grown by doubling.
    if (store_ && store_->can_extend(size_, count)) return;
    if (count > static_cast<std::size_t>(-1) - size_) throw std::bad_array_new_length();
    copy_to_new_store(size_ + count);
}

void TermList::assign_empty(std::size_t n) {
    leave();
    if (!n) return;
    store_ = new_store(n);
    for (std::size_t i = 0; i < n; ++i) push_back(nullptr);
}

EnvPtr& TermList::slot(std::size_t i) {
    if (i >= size_) throw std::out_of_range("sum term index");
    return store_->slots()[i];
}

}  // namespace vandrel
