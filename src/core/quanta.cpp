/*
 * Formats the refused number and throws it inside an std::invalid_argument message.
 */
#include "core/quanta.h"

#include <charconv>
#include <stdexcept>
#include <string>

namespace vandrel {

void throw_uncountable(const char* what, double value) {
    // The shortest round-trip form of a double needs at most 24 characters, so to_chars cannot
    // fail here.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    throw std::invalid_argument(std::string(what) + " " + std::string(text, end) +
                                " does not fit a 64-bit count of quanta.");
}

}  // namespace vandrel
