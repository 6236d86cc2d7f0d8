#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "composite/children.h"
#include "composite/envelope_classes.h"

// How each class of EnvelopeTypes writes its record (type byte first) into
// memory the caller provides, the same bytes as its serialize(). The stream
// writer appends every record in place, so no record is allocated per node.

namespace vandrel::record_writer {

// Stores fixed-width little-endian values at a cursor that the caller has
// sized for the whole record.
class RawWriter {
public:
    explicit RawWriter(char* at) : at_(at) {}

    template <class T>
        requires std::is_trivially_copyable_v<T>
    RawWriter& put(const T& v) {
        std::memcpy(at_, &v, sizeof(T));
        at_ += sizeof(T);
        return *this;
    }
    RawWriter& put_bool(bool b) { return put<std::uint8_t>(b ? 1 : 0); }
    RawWriter& put_bytes(const void* p, std::size_t n) {
        if (n) std::memcpy(at_, p, n);
        at_ += n;
        return *this;
    }

private:
    char* at_;
};

// Each put_record takes the record's exact size from `out` (any object with
// char* take(std::size_t)) and fills it.

// A shape: its fields, in their order.
template <class S, class Out>
    requires std::derived_from<S, Envelope>
void put_record(const S& s, Out& out) {
    RawWriter w(out.take(record_size<S>()));
    w.put(s.type_code);
    write_fields(s, w);
}

// Custom's samples follow its fields: the kind byte, the count, the samples.
template <class Out>
void put_record(const Custom& c, Out& out) {
    const auto put = [&](const auto& data, std::uint8_t kind) {
        const std::size_t bytes = data.size() * sizeof(data[0]);
        RawWriter w(out.take(record_size<Custom>() + 1 + sizeof(std::uint64_t) + bytes));
        w.put(c.type_code);
        write_fields(c, w);
        w.put(kind).put(static_cast<std::uint64_t>(data.size())).put_bytes(data.data(), bytes);
    };
    if (c.complex_data)
        put(*c.complex_data, std::uint8_t{1});
    else
        put(*c.real_data, std::uint8_t{0});
}

template <class Out>
void put_record(const EnvMix& m, Out& out) {
    RawWriter(out.take(1)).put(m.type_code);
}

template <class Out>
void put_record(const EnvShift& s, Out& out) {
    RawWriter(out.take(1 + sizeof(double))).put(s.type_code).put(s.dt);
}

template <class T, class Out>
void put_record(const EnvProd<T>& p, Out& out) {
    RawWriter(out.take(2 + sizeof(T))).put(p.type_code).put_bool(EnvProd<T>::kComplex).put(p.factor);
}

template <class Out>
void put_record(const EnvSum& s, Out& out) {
    RawWriter(out.take(1 + sizeof(std::uint64_t)))
        .put(s.type_code)
        .put(static_cast<std::uint64_t>(s.children.size()));
}

// Writes n's record through `out` and returns its child handles in link
// order (none for a primitive), finding n's class once for both.
template <class Out>
ChildView<const EnvPtr> put_node(const AbstractEnvelope& n, Out& out) {
    const std::uint8_t kind =
        n.type() == EnvelopeType::EnvProd && static_cast<const EnvProdBase&>(n).complex_factor;
    return visit_type(
        EnvelopeTypes{}, n.type_code, kind,
        [&](auto entry) -> ChildView<const EnvPtr> {
            using Class = typename decltype(entry)::type;
            const auto& node = static_cast<const Class&>(n);
            put_record(node, out);
            if constexpr (is_composite_code(decltype(entry)::code))
                return detail::ListChildren<const EnvPtr>{}(node);
            else
                return {};
        },
        []() -> ChildView<const EnvPtr> {
            throw std::logic_error("an envelope without an entry in the type table");
        });
}

}  // namespace vandrel::record_writer
