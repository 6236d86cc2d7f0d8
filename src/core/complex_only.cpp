/*
 * Turns a real-valued request on a complex envelope into an error quoting its repr().
 */
#include "core/complex_only.h"

#include <stdexcept>

#include "core/abstract_envelope.h"

namespace vandrel {

void throw_complex_only(const AbstractEnvelope& env) {
    throw std::runtime_error("COMPLEX " + env.repr() + " should not call real_time_func!");
}

}  // namespace vandrel
