#pragma once
#include <vector>

#include "core/abstract_envelope.h"

namespace vandrel {

// Cuts env into the time blocks [starts[i], ends[i]] without cutting any
// top-level piece (a child of a sum, or env itself). Empty blocks get a
// zero-length placeholder; every block of a COMPLEX env is COMPLEX. Blocks
// in time order cost a binary search per piece; blocks in any other order,
// which give the same result, cost a test of every block per piece.
std::vector<EnvPtr> split(const EnvPtr& env, const std::vector<double>& starts,
                          const std::vector<double>& ends);

}  // namespace vandrel
