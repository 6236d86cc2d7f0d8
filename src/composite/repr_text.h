#pragma once
#include <cstddef>
#include <string>

namespace vandrel {

// String pieces of the composites' repr, kept out of line: repr recurses once
// per tree level, and the inlined string code would otherwise sit in every
// recursive frame (kilobytes per level in sanitizer builds).

// "<head><inner>)".
[[gnu::noinline]] inline std::string enclose(const char* head, const std::string& inner) {
    std::string out = head;
    out.reserve(out.size() + inner.size() + 1);
    out += inner;
    out += ')';
    return out;
}

// Appends part to a ", "-separated list; index 0 is the first part.
[[gnu::noinline]] inline void append_part(std::string& list, const std::string& part,
                                          std::size_t index) {
    if (index) list += ", ";
    list += part;
}

}  // namespace vandrel
