#include "bindings.h"

namespace vandrel::py_bindings {

void register_batch(py::module_&) {}

}  // namespace vandrel::py_bindings
