#pragma once
#include <cstddef>
#include <type_traits>
#include <utility>

namespace vandrel {

// An owning handle to an object that keeps its own reference count (every
// envelope does). It is one pointer wide, and a handle can be made from the
// object itself at any time, which a pulse train of millions of small nodes
// needs: no separate control block, no weak self reference.
//
// T provides retain() and release() const; release() destroys the object
// when the last handle goes.
template <class T>
class Ref {
public:
    using element_type = T;

    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    // Takes a new reference to p (the object may already have owners).
    explicit Ref(T* p) noexcept : p_(p) {
        if (p_) p_->retain();
    }
    // A handle to p that shares nothing with `owner` but its target: the
    // form a holder needs when it converts between base and derived.
    template <class U>
    Ref(const Ref<U>&, T* p) noexcept : Ref(p) {}

    Ref(const Ref& other) noexcept : Ref(other.p_) {}
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) noexcept : Ref(other.get()) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(Ref<U>&& other) noexcept : p_(other.detach()) {}

    ~Ref() {
        if (p_) p_->release();
    }

    Ref& operator=(const Ref& other) noexcept {
        Ref(other).swap(*this);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        Ref(std::move(other)).swap(*this);
        return *this;
    }
    Ref& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    void reset() noexcept { Ref().swap(*this); }
    void swap(Ref& other) noexcept { std::swap(p_, other.p_); }

    T* get() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // Gives up ownership without releasing: the caller now owns the reference.
    T* detach() noexcept { return std::exchange(p_, nullptr); }

    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace vandrel
