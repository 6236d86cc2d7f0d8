#include <array>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "serial/node_reader.h"
#include "shapes/shape_list.h"

namespace vandrel {

namespace {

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

// Reads a record of shape S and builds the shape through its constructor,
// which takes the fields in their order. Custom's samples follow its fields.
template <class S>
EnvPtr read_shape(ByteReader& in) {
    const auto fields = read_fields<S>(in);
    if constexpr (std::is_same_v<S, Custom>) {
        const auto [start, dt] = fields;
        const bool is_complex = in.get_bool();
        const auto count = in.get<std::uint64_t>();
        if (is_complex) return make_node<Custom>(start, dt, read_samples<Complex>(in, count));
        return make_node<Custom>(start, dt, read_samples<float>(in, count));
    } else {
        return std::apply([](const auto&... v) { return EnvPtr(make_node<S>(v...)); }, fields);
    }
}

// Fails to compile unless every shape has a type code of its own, and none
// has a composite's.
template <class... S>
constexpr bool distinct_codes(ShapeList<S...>) {
    std::array<bool, 256> taken{};
    for (const EnvelopeType t : {S::kType...}) {
        if (taken[code(t)]) throw "two shapes share a type code";
        if (is_composite_code(code(t))) throw "a shape has the type code of a composite";
        taken[code(t)] = true;
    }
    return true;
}
static_assert(distinct_codes(AllShapes{}));

// Reads the shape whose type code is `type`, the first of S... it names.
template <class S, class... Rest>
EnvPtr read_listed(EnvelopeType type, ByteReader& in) {
    if (type == S::kType) return read_shape<S>(in);
    if constexpr (sizeof...(Rest) > 0)
        return read_listed<Rest...>(type, in);
    else
        throw std::runtime_error("Unknown envelope type.");
}

template <class... S>
EnvPtr read_any(EnvelopeType type, ByteReader& in, ShapeList<S...>) {
    return read_listed<S...>(type, in);
}

}  // namespace

EnvPtr read_primitive(EnvelopeType type, ByteReader& in) { return read_any(type, in, AllShapes{}); }

}  // namespace vandrel
