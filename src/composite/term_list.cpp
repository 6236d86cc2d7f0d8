#include "composite/term_list.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "core/bulk_allocator.h"
#include "core/deferred_release.h"

namespace vandrel {

// Slots [0, used) hold terms; holders()[k] counts the live lists of length
// k + 1. Every slot below used is held by at least one list: the longest
// live list is exactly used long. A count costs four bytes per slot.
struct TermList::Store {
    // A count that would overflow stays here for good: the slots it guards
    // are then kept until the store goes, never released early.
    static constexpr std::uint32_t kPinned = std::numeric_limits<std::uint32_t>::max();

    std::mutex mutex;  // guards used, the counts and the slot at used
    std::size_t used = 0;
    std::size_t capacity = 0;
    // The slots follow the header, then the counts.

    EnvPtr* slots() { return reinterpret_cast<EnvPtr*>(this + 1); }
    std::uint32_t* holders() { return reinterpret_cast<std::uint32_t*>(slots() + capacity); }

    static std::size_t bytes(std::size_t capacity) {
        return sizeof(Store) + capacity * (sizeof(EnvPtr) + sizeof(std::uint32_t));
    }

    // The count of lists of length n (none is kept for empty lists, which
    // hold no slot). Called with the lock held.
    void hold(std::size_t n) {
        if (!n) return;
        std::uint32_t& h = holders()[n - 1];
        if (h != kPinned) ++h;
    }
    void unhold(std::size_t n) {
        if (!n) return;
        std::uint32_t& h = holders()[n - 1];
        if (h != kPinned) --h;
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
        ::new (slots() + n) EnvPtr(std::move(e));
        used = n + 1;
        unhold(n);
        hold(n + 1);
        return true;
    }
    // Whether a list of length n may append count terms in place.
    bool can_extend(std::size_t n, std::size_t count) {
        std::lock_guard<std::mutex> lock(mutex);
        return used == n && capacity - n >= count;
    }
    // Takes the last slot's term out when no list holds that slot.
    bool take_unheld_last(EnvPtr& out) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!used || holders()[used - 1]) return false;
        --used;
        out = std::move(slots()[used]);
        slots()[used].~EnvPtr();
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
    if (capacity > (static_cast<std::size_t>(-1) - sizeof(Store)) /
                       (sizeof(EnvPtr) + sizeof(std::uint32_t)))
        throw std::bad_array_new_length();
    void* raw = detail::bulk_allocate(Store::bytes(capacity));
    Store* s = ::new (raw) Store;
    s->capacity = capacity;
    std::fill_n(s->holders(), capacity, std::uint32_t{0});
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
