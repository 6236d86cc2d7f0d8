#pragma once
#include <vector>

#include "../core/abstract_envelope.h"

namespace vandrel {

// Cuts env into the time blocks [starts[i], ends[i]] without cutting any
// top-level piece (a child of a sum, or env itself). Empty blocks get a
// zero-length placeholder; every block of a COMPLEX env is COMPLEX.
std::vector<EnvPtr> split(const EnvPtr& env, const std::vector<double>& starts,
                          const std::vector<double>& ends);

}  // namespace vandrel
