#pragma once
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
// The store counts its lists by length. A slot past every live list's
// length belongs to no one: when the longest list goes (dropped, or moved
// to a store of its own), the slots beyond the longest one left are
// released at once and the next extension reuses them. So a term appended
// by a sum lives exactly as long as some sum that holds it.
//
// A slot once written is never changed while a list holds it, and a list
// never reads past its own length, so reading needs no lock; claiming,
// counting and releasing slots take the store's lock, except in a list
// that alone holds its store.
class TermList {
public:
    TermList() = default;
    TermList(const TermList& other);
    TermList(TermList&& other) noexcept;
    TermList& operator=(const TermList& other);
    TermList& operator=(TermList&& other) noexcept;
    ~TermList();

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

    void swap(TermList& other) noexcept;

    // Whether this list is the only holder of its store: then no other sum
    // lists these slots.
    bool sole_holder() const;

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
    // Stops holding the store, releasing the slots that no list holds now.
    void leave() noexcept;

    std::shared_ptr<Store> store_;
    std::size_t size_ = 0;
};

}  // namespace vandrel
