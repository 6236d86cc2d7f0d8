#pragma once
#include <concepts>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "composite/envelope_classes.h"
#include "core/byte_reader.h"

// How each class of EnvelopeTypes reads its record, after the type byte (and,
// for a product, after its kind byte), and builds its node. Composites come
// back with unbound child handles, which the link section fills in later.

namespace vandrel::record_reader {

template <class T>
T get_field(ByteReader& in) {
    if constexpr (std::is_same_v<T, bool>)
        return in.get_bool();
    else
        return in.get<T>();
}

// The fields of shape S, read in their order (a braced list is evaluated
// left to right).
template <class S>
auto read_fields(ByteReader& in) {
    return std::apply(
        [&](const auto&... f) {
            return std::tuple<field_value_t<decltype(f)>...>{
                get_field<field_value_t<decltype(f)>>(in)...};
        },
        S::fields());
}

// Reads a Custom's samples, checking the count against the input before
// anything is allocated.
template <class T>
std::shared_ptr<const Samples<T>> read_samples(ByteReader& in, std::uint64_t count) {
    if (count > in.remaining() / sizeof(T))
        throw std::runtime_error("Malformed envelope stream: sample count exceeds the input.");
    auto data = std::make_shared<Samples<T>>(static_cast<std::size_t>(count));
    // An empty vector may have no storage; the constructor refuses it.
    if (!data->empty()) in.get_bytes(data->data(), data->size() * sizeof(T));
    return data;
}

// A shape: its fields, passed to its constructor in their order.
template <class S>
    requires std::derived_from<S, Envelope>
EnvPtr read_record(std::type_identity<S>, ByteReader& in) {
    return std::apply([](const auto&... v) { return EnvPtr(make_node<S>(v...)); },
                      read_fields<S>(in));
}

// Custom's samples follow its fields.
inline EnvPtr read_record(std::type_identity<Custom>, ByteReader& in) {
    const auto [start, dt] = read_fields<Custom>(in);
    const bool is_complex = in.get_bool();
    const auto count = in.get<std::uint64_t>();
    if (is_complex) return make_node<Custom>(start, dt, read_samples<Complex>(in, count));
    return make_node<Custom>(start, dt, read_samples<float>(in, count));
}

inline EnvPtr read_record(std::type_identity<EnvMix>, ByteReader&) { return make_node<EnvMix>(); }

inline EnvPtr read_record(std::type_identity<EnvShift>, ByteReader& in) {
    const double dt = in.get<double>();
    return make_node<EnvShift>(nullptr, dt);
}

template <class T>
EnvPtr read_record(std::type_identity<EnvProd<T>>, ByteReader& in) {
    return make_node<EnvProd<T>>(nullptr, in.get<T>());
}

inline EnvPtr read_record(std::type_identity<EnvSum>, ByteReader& in) {
    // Each child needs a link still to come.
    const std::size_t count = in.get_count(sizeof(std::uint32_t));
    auto sum = make_node<EnvSum>();
    sum->children.assign_empty(count);
    return sum;
}

}  // namespace vandrel::record_reader
