// How the fuzz target reports what it finds. A fault aborts the run with a
// message naming it, so libFuzzer keeps the input; the errors that the
// module reports to its caller are an expected outcome instead.
#pragma once

#include <exception>
#include <string>

namespace vandrel::fuzz {

[[noreturn]] void fail(const char* what, const std::string& detail = {});

// Runtime errors, invalid arguments and length errors (spans that cannot be
// sampled): the exceptions the module reports. Any other one is a fault.
bool reported(const std::exception& e);

// A number in messages, to six significant digits.
std::string describe(double x);

}  // namespace vandrel::fuzz
