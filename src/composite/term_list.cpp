#include "composite/term_list.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "core/bulk_allocator.h"
#include "core/deferred_release.h"

namespace vandrel {

// Slots [0, used) hold terms; used only grows, by one claim at a time.
struct TermList::Store {
    std::atomic<std::size_t> used{0};
    std::size_t capacity = 0;
    EnvPtr* slots() { return reinterpret_cast<EnvPtr*>(this + 1); }

    static std::size_t bytes(std::size_t capacity) {
        return sizeof(Store) + capacity * sizeof(EnvPtr);
    }
    // Takes slot k when it is the next free one.
    bool claim(std::size_t k) {
        if (k >= capacity) return false;
        std::size_t expected = k;
        return used.compare_exchange_strong(expected, k + 1, std::memory_order_acq_rel);
    }
};

static_assert(alignof(EnvPtr) <= alignof(std::max_align_t));

void TermList::StoreDeleter::operator()(Store* s) const noexcept {
    const std::size_t n = s->used.load(std::memory_order_acquire);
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

const EnvPtr* TermList::begin() const { return store_ ? store_->slots() : nullptr; }

void TermList::copy_to_new_store(std::size_t n) {
    const std::size_t capacity = std::max<std::size_t>({n, size_ * 2, 4});
    auto fresh = new_store(capacity);
    EnvPtr* dst = fresh->slots();
    const EnvPtr* src = begin();
    for (std::size_t i = 0; i < size_; ++i) ::new (dst + i) EnvPtr(src[i]);  // cannot throw
    fresh->used.store(size_, std::memory_order_relaxed);
    store_ = std::move(fresh);
}

void TermList::push_back(EnvPtr e) {
    if (!store_ || !store_->claim(size_)) {
        copy_to_new_store(size_ + 1);
        store_->claim(size_);
    }
    ::new (store_->slots() + size_) EnvPtr(std::move(e));
    ++size_;
}

void TermList::append(const TermList& other) {
    // Keep the other list's store alive and its length fixed while reading:
    // other may be this list, whose store can change below.
    const std::shared_ptr<Store> theirs = other.store_;
    const std::size_t count = other.size_;
    if (!count) return;
    reserve_for_extend(count);
    const EnvPtr* src = theirs->slots();
    for (std::size_t i = 0; i < count; ++i) push_back(src[i]);
}

void TermList::reserve(std::size_t n) {
    if (n > size_) reserve_for_extend(n - size_);
}

void TermList::reserve_for_extend(std::size_t count) {
    const std::size_t n = size_ + count;
    // Room to append in place: the next slot is still free and the store is
    // large enough. Otherwise a store of this list's own, grown by doubling.
    if (store_ && store_->used.load(std::memory_order_acquire) == size_ && store_->capacity >= n)
        return;
    copy_to_new_store(n);
}

void TermList::assign_empty(std::size_t n) {
    store_.reset();
    size_ = 0;
    if (!n) return;
    store_ = new_store(n);
    for (std::size_t i = 0; i < n; ++i) push_back(nullptr);
}

EnvPtr& TermList::slot(std::size_t i) {
    if (i >= size_) throw std::out_of_range("sum term index");
    return store_->slots()[i];
}

}  // namespace vandrel
