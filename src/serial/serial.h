#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "core/abstract_envelope.h"
#include "serial/stream_sink.h"

namespace vandrel {

// Writes the stream of the tree rooted at root into sink, which it asks for
// room as it needs it: u64 node count, node records in depth-first pre-order
// (shared nodes once), then the child links. Returns the stream's length;
// the sink may be longer, and its owner cuts it to that length.
std::size_t write_stream(const AbstractEnvelope& root, StreamSink& sink);

// The whole stream of the tree rooted at env.
std::string serialization(const AbstractEnvelope& env);

// Rebuilds a tree from a stream. Safe on any input: malformed bytes raise a
// runtime error and build nothing. The input is only read, never copied.
EnvPtr deserialization(std::string_view serialized);

}  // namespace vandrel
