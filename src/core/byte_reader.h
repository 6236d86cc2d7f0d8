#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vandrel {

class AbstractEnvelope;

// Bounds-checked reader over a serialized stream. Every read checks the
// remaining length first, so hostile input can never make it read past the
// end; failures are runtime errors with a plain message.
class ByteReader {
public:
    explicit ByteReader(std::string_view in, std::size_t pos = 0) : in_(in), pos_(pos) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return in_.size() - pos_; }

    void need(std::size_t n) const {
        if (n > remaining())
            throw std::runtime_error("Malformed envelope stream: unexpected end of data.");
    }

    template <class T>
        requires std::is_trivially_copyable_v<T>
    T get() {
        need(sizeof(T));
        T v;
        std::memcpy(&v, in_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }

    bool get_bool() { return get<std::uint8_t>() != 0; }

    // dst may be null when n is 0 (the data of an empty vector).
    void get_bytes(void* dst, std::size_t n) {
        need(n);
        if (n == 0) return;
        std::memcpy(dst, in_.data() + pos_, n);
        pos_ += n;
    }

    // Reads a u64 element count and refuses it unless that many elements of
    // elem_size bytes each still fit in the input, so a hostile count can
    // never size an allocation beyond the stream itself.
    std::size_t get_count(std::size_t elem_size) {
        const auto count = get<std::uint64_t>();
        if (count > remaining() / elem_size)
            throw std::runtime_error("Malformed envelope stream: count exceeds the input.");
        return static_cast<std::size_t>(count);
    }

    // Reads one child index and returns the node it names.
    template <class Table>
    EnvPtr get_link(const Table& nodes) {
        const std::uint32_t index = get<std::uint32_t>();
        if (index >= nodes.size())
            throw std::runtime_error("Malformed envelope stream: child index out of range.");
        return nodes[index];
    }

private:
    std::string_view in_;
    std::size_t pos_;
};

}  // namespace vandrel
