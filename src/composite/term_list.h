#pragma once
#include <atomic>
#include <cstddef>
#include <memory>

#include "core/abstract_envelope.h"

namespace vandrel {

// The terms of a sum: the first size() slots of a store that several sums
// may share. A sum made by extending another one (a + b, s += c) appends to
// the store it shares when no other sum has extended that store beyond this
// list's length, and copies its own prefix to a new store otherwise. So
// `sum(pulses)`, which extends each partial sum once, costs linear time,
// while every sum keeps seeing exactly its own terms.
//
// A slot once written is never changed while shared, and a sum never reads
// past its own length, so lists that share a store need no locking; only
// the claim of the next free slot is atomic. A term appended past a sum's
// length stays alive as long as any sum shares the store.
class TermList {
public:
    TermList() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const EnvPtr* begin() const;
    const EnvPtr* end() const { return begin() + size_; }
    const EnvPtr& operator[](std::size_t i) const { return begin()[i]; }

    // Appends one term: in the shared store when its next slot is free,
    // otherwise after copying this list's terms to a new store.
    void push_back(EnvPtr e);
    // Appends every term of other (which may be this very list).
    void append(const TermList& other);
    // Room for n terms in a store of this list's own.
    void reserve(std::size_t n);

    // For a list that is not shared (a sum being read from a stream): n
    // empty slots, and write access to them.
    void assign_empty(std::size_t n);
    EnvPtr& slot(std::size_t i);

private:
    struct Store;
    struct StoreDeleter {
        void operator()(Store* s) const noexcept;
    };
    static std::shared_ptr<Store> new_store(std::size_t capacity);
    // A new store holding this list's terms with room for at least n.
    void copy_to_new_store(std::size_t n);
    // Makes room to append count terms.
    void reserve_for_extend(std::size_t count);

    std::shared_ptr<Store> store_;
    std::size_t size_ = 0;
};

}  // namespace vandrel
