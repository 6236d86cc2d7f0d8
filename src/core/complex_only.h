#pragma once

namespace vandrel {

class AbstractEnvelope;

// "COMPLEX <repr> should not call real_time_func!"
[[noreturn]] void throw_complex_only(const AbstractEnvelope& env);

}  // namespace vandrel
