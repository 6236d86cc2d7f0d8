// SHA-256 against the standard test vectors (FIPS 180-4 examples and the
// NIST long-message vectors), in one piece and fed in uneven pieces.
#include <gtest/gtest.h>

#include <string>

#include "shapes/sha256.h"

using namespace vandrel;

namespace {

std::string hex(const Sha256Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (auto b : d) {
        s += digits[b >> 4];
        s += digits[b & 0xf];
    }
    return s;
}

std::string digest_of(const std::string& m) { return hex(sha256(m.data(), m.size())); }

// The same message fed in pieces of 1, 2, 3, ... bytes, cycling up to 130.
std::string digest_in_pieces(const std::string& m) {
    Sha256 h;
    std::size_t pos = 0, piece = 1;
    while (pos < m.size()) {
        const std::size_t n = std::min(piece, m.size() - pos);
        h.update(m.data() + pos, n);
        pos += n;
        piece = piece % 130 + 1;
    }
    return hex(h.finish());
}

struct Vector {
    std::string message;
    const char* digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
     "lmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

}  // namespace

TEST(Sha256, StandardVectors) {
    for (const auto& v : kVectors) EXPECT_EQ(digest_of(v.message), v.digest) << v.message.size();
}

TEST(Sha256, PiecesGiveTheSameDigest) {
    for (const auto& v : kVectors) EXPECT_EQ(digest_in_pieces(v.message), v.digest);
}

TEST(Sha256, PaddingBoundaries) {
    // Lengths around one block, where the length field does or does not fit
    // after the 0x80 byte; each must match the one-piece digest of a message
    // built from the same bytes.
    for (std::size_t n : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u}) {
        const std::string m(n, 'x');
        EXPECT_EQ(digest_in_pieces(m), digest_of(m)) << n;
    }
    EXPECT_EQ(digest_of(std::string(64, 'a')),
              "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
    EXPECT_EQ(digest_of(std::string(56, 'a')),
              "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
}
