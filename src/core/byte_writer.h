/*
 * Serialises trivially copyable values by appending their raw bytes to a caller's string, with no
 * tags or padding between fields, so ByteReader has to take them back in the same order and with
 * the same widths.
 */
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/sample_math.h"

namespace vandrel {

static_assert(std::endian::native == std::endian::little,
              "the binary format is little-endian and written by memcpy");

// Appends fixed-width little-endian values to a record.
class ByteWriter {
public:
    explicit ByteWriter(std::string& out) : out_(out) {}

    template <class T>
        requires std::is_trivially_copyable_v<T>
    ByteWriter& put(const T& v) {
        char buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T));
        out_.append(buf, sizeof(T));
        return *this;
    }
    ByteWriter& put_bool(bool b) { return put<std::uint8_t>(b ? 1 : 0); }
    ByteWriter& put_bytes(const void* p, std::size_t n) {
        out_.append(static_cast<const char*>(p), n);
        return *this;
    }

private:
    // A reference: the string must outlive the writer.
    std::string& out_;
};

}  // namespace vandrel
