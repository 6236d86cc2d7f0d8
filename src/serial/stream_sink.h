#pragma once
#include <cstddef>

namespace vandrel {

// The one buffer a stream is written into, owned by the caller (a Python
// bytes object, a string). The writer asks it to grow as the stream gets
// longer and writes every byte in place, so the stream is never laid out
// elsewhere first and copied.
class StreamSink {
public:
    // Makes the buffer at least `bytes` long, keeping what it holds, and
    // returns where it now starts (it may have moved). Throws when it
    // cannot grow; the writer then stops.
    virtual char* grow(std::size_t bytes) = 0;
    // As grow, for an empty buffer and a length that is only a guess:
    // returns nullptr, and the buffer stays empty, where grow would throw.
    virtual char* grow_if_possible(std::size_t bytes) noexcept = 0;

protected:
    ~StreamSink() = default;
};

}  // namespace vandrel
