#include "module/bindings.h"
#include "module/pickling.h"
#include "serial/serial.h"

namespace vandrel::py_bindings {

py::bytes to_bytes(const AbstractEnvelope& env) {
    // The stream is laid out first, so the bytes object is made at its final
    // size and filled in place: no second copy of the stream.
    const StreamWriter stream(env);
    PyObject* b = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(stream.size()));
    if (!b) {
        PyErr_Clear();
        throw std::runtime_error("Could not allocate bytes object!");
    }
    stream.copy_to(PyBytes_AS_STRING(b));
    return py::reinterpret_steal<py::bytes>(b);
}

EnvPtr from_bytes(const py::bytes& state) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(state.ptr(), &data, &size) != 0) throw py::error_already_set();
    // Read in place rather than "copied into the byte string first": the
    // bytes object is immutable and held for the whole call, which runs no
    // Python code.
    return deserialization(std::string_view(data, static_cast<std::size_t>(size)));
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
