/*
 * Prints a fault and aborts, sorts exceptions by type, and formats numbers for messages.
 */
#include "failure.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vandrel::fuzz {

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_reader: %s %s\n", what, detail.c_str());
    std::abort();
}

bool reported(const std::exception& e) {
    // Derived classes match too: std::system_error counts as reported, std::bad_alloc does not.
    return dynamic_cast<const std::runtime_error*>(&e) ||
           dynamic_cast<const std::invalid_argument*>(&e) ||
           dynamic_cast<const std::length_error*>(&e);
}

std::string describe(double x) {
    // Ample: a long result such as -1.23457e-308 takes 13 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", x);
    return text;
}

}  // namespace vandrel::fuzz
