#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/byte_writer.h"
#include "core/envelope.h"
#include "core/quanta.h"

// One description of a shape's parameters. A shape lists its fields once, in
// a static constexpr fields() tuple: each names a data member (the parameter
// as the constructor keeps it), the parameter's name as Python spells it and
// how it enters the cache key. The list's order is the order of the fields in
// the shape's record (after the type byte), of the constructor's arguments and
// of the Python constructor's arguments. From it come the writer (serialize),
// the reader (serial/record_reader.h), copy, the cache key and the binding's
// py::init. The type code and the class name, which is also the repr and the
// first level of the cache key, come from the shape's entry in EnvelopeTypes
// (core/envelope_type.h).

namespace vandrel {

// How a field enters the cache key: not at all, as its count of quanta
// llround(v / quantum) (Envelope::key_count), or as its value (an integer, or
// a flag as 0 or 1). `slot` is its place in the key, which need not follow the
// field order; the key's elements are computed slot by slot.
struct NotKeyed {};
struct Counted {
    double quantum;
    std::size_t slot;
};
struct Exact {
    std::size_t slot;
};

constexpr Counted counted(double quantum, std::size_t slot) { return {quantum, slot}; }
constexpr Exact exact(std::size_t slot) { return {slot}; }

template <class M>
struct member_value;
template <class C, class T>
struct member_value<T C::*> {
    using type = std::remove_cv_t<T>;
};

// One parameter: the data member Member, named `name`.
template <auto Member, class Key>
struct Field {
    using value_type = typename member_value<decltype(Member)>::type;
    static_assert(std::is_same_v<value_type, double> || std::is_same_v<value_type, float> ||
                      std::is_same_v<value_type, std::int32_t> || std::is_same_v<value_type, bool>,
                  "a field is a double, a float, an int32 or a bool");
    static_assert(!std::is_same_v<Key, Counted> || std::is_same_v<value_type, double>,
                  "only doubles are counted in quanta");
    static_assert(!std::is_same_v<Key, Exact> || !std::is_floating_point_v<value_type>,
                  "only integers and flags enter the key as they are");

    const char* name;
    Key key;

    template <class S>
    static const value_type& value(const S& shape) {
        return shape.*Member;
    }
};

template <auto Member, class Key = NotKeyed>
constexpr Field<Member, Key> field(const char* name, Key key = {}) {
    return {name, key};
}

template <class F>
using field_value_t = typename std::remove_cvref_t<F>::value_type;

template <class F>
constexpr bool is_keyed() {
    return !std::is_same_v<decltype(std::remove_cvref_t<F>::key), NotKeyed>;
}

// The number of fields of shape S that enter its cache key.
template <class S>
constexpr std::size_t key_size() {
    return std::apply(
        [](const auto&... f) { return (std::size_t{is_keyed<decltype(f)>()} + ... + 0); },
        S::fields());
}

// For each key slot of shape S, the index of its field. Fails to compile
// unless the slots are 0, 1, ... each taken once.
template <class S>
constexpr std::array<std::size_t, key_size<S>()> key_layout() {
    std::array<std::size_t, key_size<S>()> at{};
    std::array<bool, key_size<S>()> taken{};
    std::size_t index = 0;
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if constexpr (is_keyed<decltype(f)>()) {
                        if (f.key.slot >= at.size() || taken[f.key.slot])
                            throw "cache-key slots must be 0, 1, ... each taken once";
                        taken[f.key.slot] = true;
                        at[f.key.slot] = index;
                    }
                    ++index;
                }(),
                ...);
        },
        S::fields());
    return at;
}

// The size of shape S's record: its type byte and its fields (a bool takes
// one byte).
template <class S>
constexpr std::size_t record_size() {
    return std::apply(
        [](const auto&... f) { return (1 + ... + sizeof(field_value_t<decltype(f)>)); },
        S::fields());
}

template <class Writer>
void put_field(Writer& w, bool v) {
    w.put_bool(v);
}
template <class Writer, class T>
void put_field(Writer& w, const T& v) {
    w.put(v);
}

// Appends the fields of `shape`, in order, through a ByteWriter or any writer
// with the same put and put_bool. Inlined where the record is fresh and
// reserved, it compiles to stores at fixed offsets.
template <class S, class Writer>
[[gnu::always_inline]] inline void write_fields(const S& shape, Writer& w) {
    std::apply([&](const auto&... f) { (put_field(w, f.value(shape)), ...); }, S::fields());
}

// Base of a shape whose constructor takes exactly its fields: copy and
// serialize come from the description, and the constructor folds the cache
// key with set_key() (or key_at<slot>() where a shape keeps its own key).
template <class Derived>
class Shape : public Envelope {
public:
    Shape(double start, double end, bool is_complex, float amp)
        : Envelope(type_of<Derived>(), start, end, is_complex, amp) {}

    EnvPtr copy() const override {
        const Derived& self = derived();
        return std::apply(
            [&](const auto&... f) { return EnvPtr(make_node<Derived>(f.value(self)...)); },
            Derived::fields());
    }

    NodeRecord serialize() const override {
        NodeRecord r;
        r.bytes.reserve(record_size<Derived>());
        ByteWriter w(r.bytes);
        w.put(type_code);
        write_fields(derived(), w);
        return r;
    }

protected:
    // The key element in `Slot`, from the field the description puts there.
    template <std::size_t Slot>
    std::int64_t key_at() {
        constexpr auto f = std::get<key_layout<Derived>()[Slot]>(Derived::fields());
        const auto v = f.value(derived());
        if constexpr (std::is_same_v<std::remove_cv_t<decltype(f.key)>, Counted>)
            return key_count(v, f.key.quantum);
        else if constexpr (std::is_same_v<field_value_t<decltype(f)>, bool>)
            return v ? 1 : 0;
        else
            return v;
    }

    // The whole key, its elements computed in slot order.
    void set_key() {
        static_assert(key_size<Derived>() > 0, "a cache key is never empty");
        set_features(key_vector(std::make_index_sequence<key_size<Derived>()>{}));
    }

private:
    template <std::size_t... Slot>
    FeatureVector key_vector(std::index_sequence<Slot...>) {
        return FeatureVector{key_at<Slot>()...};
    }

    const Derived& derived() const { return static_cast<const Derived&>(*this); }
};

// The docstrings of a shape whose Python constructor the module makes from
// its fields: the class's, and the constructor's.
struct PythonDocs {
    const char* class_doc;
    const char* init_doc;
};

}  // namespace vandrel
