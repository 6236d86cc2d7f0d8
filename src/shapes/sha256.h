#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace vandrel {

using Sha256Digest = std::array<std::uint8_t, 32>;

// SHA-256 (FIPS 180-4) over a message given in pieces of any size.
class Sha256 {
public:
    Sha256();
    Sha256& update(const void* data, std::size_t size);
    // The digest of everything passed to update; the object is spent after.
    Sha256Digest finish();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // message length in bytes
};

// The digest of one contiguous message.
Sha256Digest sha256(const void* data, std::size_t size);

}  // namespace vandrel
