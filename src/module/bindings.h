#pragma once
#include <pybind11/pybind11.h>

#include "../core/abstract_envelope.h"

namespace vandrel::py_bindings {

namespace py = pybind11;

// Registration steps, called by the module body in the order the classes and
// functions appear to Python.
void register_cache(py::module_& m);
void register_envelope_base(py::module_& m);
void register_shapes(py::module_& m);
void register_composites(py::module_& m);
void register_decode(py::module_& m);
void register_serial_functions(py::module_& m);
void register_batch(py::module_& m);

// The binding library turns None into an empty handle; no operation may ever
// receive one.
inline const EnvPtr& require_env(const EnvPtr& env, const char* what) {
    if (!env) throw py::type_error(std::string(what) + " must be an envelope, not None");
    return env;
}

}  // namespace vandrel::py_bindings
