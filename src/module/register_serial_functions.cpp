#include "module/bindings.h"
#include "module/pickling.h"
#include "serial/serial.h"

namespace vandrel::py_bindings {

py::bytes to_bytes(const AbstractEnvelope& env) {
    const std::string s = serialization(env);
    PyObject* b = PyBytes_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
    if (!b) {
        PyErr_Clear();
        throw std::runtime_error("Could not allocate bytes object!");
    }
    return py::reinterpret_steal<py::bytes>(b);
}

EnvPtr from_bytes(const py::bytes& state) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(state.ptr(), &data, &size) != 0) throw py::error_already_set();
    return deserialization(std::string(data, static_cast<std::size_t>(size)));
}

void register_serial_functions(py::module_& m) {
    m.def(
        "serialization", [](const EnvPtr& env) { return to_bytes(*require_env(env, "env")); },
        py::arg("env"), "Serializes the envelope to support pickle.dumps.");
    m.def(
        "deserialization", [](const py::bytes& serialized) { return from_bytes(serialized); },
        py::arg("serialized"), "Serializes the envelope to support pickle.loads.");
}

}  // namespace vandrel::py_bindings
