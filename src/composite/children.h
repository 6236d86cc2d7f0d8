#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "composite/env_mix.h"
#include "composite/env_prod.h"
#include "composite/env_shift.h"
#include "composite/env_sum.h"

namespace vandrel {

// The one place that lists the children of each composite. Walks over trees
// use children() when the children are all they need, and visit_node() when
// they need a composite's own fields; both find a node's class through its
// entry in EnvelopeTypes. The entries of CompositeTypes are the composites
// (is_composite_code); a new one gets its entry there and its children
// here, and every walk that only follows children (counting a stream's
// links, checking and cutting them) handles it.

// A node that is not a composite, as visit_node hands it on: visitors name
// this case apart, so that no composite can fall into it unnoticed.
template <class Node>
struct Primitive {
    Node& node;
};

namespace detail {
// C, const when Node is.
template <class C, class Node>
using Like = std::conditional_t<std::is_const_v<Node>, const C, C>;
}  // namespace detail

// Calls visit with n as its own class: EnvMix, EnvShift, RealEnvProd,
// ComplexEnvProd or EnvSum (const when n is), or Primitive for any other
// type code. Every call of visit must return the same type. The class comes
// from the node's entry in EnvelopeTypes, as for the stream reader.
template <class Node, class Visit>
    requires std::is_same_v<std::remove_const_t<Node>, AbstractEnvelope>
decltype(auto) visit_node(Node& n, Visit&& visit) {
    using detail::Like;
    if (!n.is_composite()) return visit(Primitive<Node>{n});
    // The two product classes share a code; their flag tells them apart.
    const std::uint8_t kind = n.type() == EnvelopeType::EnvProd &&
                              static_cast<Like<EnvProdBase, Node>&>(n).complex_factor;
    return visit_type(
        EnvelopeTypes{}, n.type_code, kind,
        [&](auto entry) -> decltype(auto) {
            using Class = typename decltype(entry)::type;
            if constexpr (is_composite_code(decltype(entry)::code))
                return visit(static_cast<Like<Class, Node>&>(n));
            else
                return visit(Primitive<Node>{n});
        },
        [&]() -> decltype(auto) { return visit(Primitive<Node>{n}); });
}

// The call operators of several function objects as one, for visit_node.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// The child handles of a node in link order, the order in which its record
// lists them: an EnvMix's child then its carrier, the child of a shift or a
// product, the terms of a sum; none for a primitive. A view: it holds
// pointers into the node, which must outlive it.
template <class Handle>
class ChildView {
public:
    ChildView() = default;
    ChildView(Handle* run, std::size_t run_size, Handle* last = nullptr)
        : run_(run), run_size_(run_size), last_(last) {}

    std::size_t size() const { return run_size_ + (last_ ? 1 : 0); }
    bool empty() const { return size() == 0; }
    Handle& operator[](std::size_t k) const { return k < run_size_ ? run_[k] : *last_; }

    class iterator {
    public:
        iterator(const ChildView* view, std::size_t k) : view_(view), k_(k) {}
        Handle& operator*() const { return (*view_)[k_]; }
        iterator& operator++() {
            ++k_;
            return *this;
        }
        bool operator!=(const iterator& other) const { return k_ != other.k_; }

    private:
        const ChildView* view_;
        std::size_t k_;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

private:
    // The handles are run_[0 .. run_size_) followed by *last_ when set.
    Handle* run_ = nullptr;
    std::size_t run_size_ = 0;
    Handle* last_ = nullptr;
};

namespace detail {

template <class Handle>
struct ListChildren {
    template <class C>
    ChildView<Handle> operator()(C& c) const {
        using Class = std::remove_const_t<C>;
        if constexpr (std::is_same_v<Class, EnvMix>) {
            return {&c.child, 1, &c.carrier};
        } else if constexpr (std::is_same_v<Class, EnvSum>) {
            if (c.children.empty()) return {};
            if constexpr (std::is_const_v<C>)
                return {c.children.begin(), c.children.size()};
            else
                return {&c.children.slot(0), c.children.size()};
        } else {
            static_assert(std::is_same_v<Class, EnvShift> || std::is_base_of_v<EnvProdBase, Class>);
            return {&c.child, 1};
        }
    }
    template <class Node>
    ChildView<Handle> operator()(Primitive<Node>) const {
        return {};
    }
};

}  // namespace detail

inline ChildView<const EnvPtr> children(const AbstractEnvelope& n) {
    return visit_node(n, detail::ListChildren<const EnvPtr>{});
}

// Writable handles, for cutting the links of a stream's nodes while no one
// else holds them: a sum's terms may be shared with other sums and must not
// change once they are.
inline ChildView<EnvPtr> children(AbstractEnvelope& n) {
    return visit_node(n, detail::ListChildren<EnvPtr>{});
}

// A node's children as the links of its record, in link order.
inline std::vector<const AbstractEnvelope*> record_links(const AbstractEnvelope& n) {
    std::vector<const AbstractEnvelope*> links;
    const auto view = children(n);
    links.reserve(view.size());
    for (const EnvPtr& c : view) links.push_back(c.get());
    return links;
}

}  // namespace vandrel
