/*
 * Fills the Python module on import by running the registration steps in sequence.
 */
#include <pybind11/pybind11.h>

#include "module/bindings.h"

namespace py = pybind11;

PYBIND11_MODULE(vandrel, m, py::mod_gil_used(), py::multiple_interpreters::not_supported()) {
    using namespace vandrel::py_bindings;
    m.doc() = "Pulse envelopes: build, combine, serialize and decode them into sampled waves.";
    register_cache(m);
    register_envelope_base(m);
    // Must follow the base: pybind11 refuses a class whose base is not yet registered.
    register_envelope_classes(m);
    register_decode(m);
    register_serial_functions(m);
    register_batch(m);
    // Adds no Python name, only installs the heap trim hook.
    register_instance_table_trim();
}
