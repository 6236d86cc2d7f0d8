#pragma once
#include <vector>

#include "core/abstract_envelope.h"

namespace vandrel {

// Places env at every time shift of dt (and scales each copy by its
// amplitude) and returns the whole train as one new EnvSum. A sum is aligned
// child by child, so the result is grouped by child.
EnvPtr align(const EnvPtr& env, const std::vector<double>& dt);
EnvPtr align(const EnvPtr& env, const std::vector<double>& dt, const std::vector<float>& amp);
EnvPtr align(const EnvPtr& env, const std::vector<double>& dt, const std::vector<Complex>& amp);

}  // namespace vandrel
