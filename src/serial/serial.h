#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/abstract_envelope.h"
#include "core/huge_pages.h"
#include "core/scratch_arena.h"
#include "serial/chunked_bytes.h"

namespace vandrel {

// The stream of the tree rooted at a node, laid out by one walk: u64 node
// count, node records in depth-first pre-order (shared nodes once), then the
// child links. size() is known before any output exists, so the caller
// allocates the output once (a Python bytes object, a string) and copy_to
// fills it.
class StreamWriter {
public:
    explicit StreamWriter(const AbstractEnvelope& root);

    std::size_t size() const { return sizeof(std::uint64_t) + records_.size() + 4 * links_.size(); }
    // Writes exactly size() bytes at out.
    void copy_to(char* out) const;

private:
    // Held while the writer lives, so that its tables and chunks going back
    // do not trim the heap: they are the call's passing state, and a trim
    // would also hand back the free heap pages that the caller's output
    // (a bytes object of a few MB) reuses. Declared first, so it goes last.
    detail::HeapTrimPause pause_;
    std::uint64_t nodes_ = 0;
    ChunkedBytes records_;
    // A table of the call, like the reader's (node_reader.h).
    std::vector<std::uint32_t, ScratchAllocator<std::uint32_t>> links_;
};

// The whole stream of the tree rooted at env.
std::string serialization(const AbstractEnvelope& env);

// Rebuilds a tree from a stream. Safe on any input: malformed bytes raise a
// runtime error and build nothing. The input is only read, never copied.
EnvPtr deserialization(std::string_view serialized);

}  // namespace vandrel
