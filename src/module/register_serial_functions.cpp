#include <utility>

#include "module/bindings.h"
#include "module/pickling.h"
#include "serial/serial.h"

namespace vandrel::py_bindings {

py::bytes to_bytes(const AbstractEnvelope& env) {
    // The writer makes the bytes object through this sink: at the stream's
    // length once it is laid out, or, for a long stream, early and longer
    // than needed, writing the rest in place; either way it is cut to the
    // stream's length at the end. A long stream is thus "created from the
    // written bytes" before it is all written, with no second copy of it;
    // a bytes object that cannot be made or grown fails the call with the
    // same error, from the point of the walk where it ran out.
    struct BytesSink final : StreamSink {
        PyObject* bytes = nullptr;
        ~BytesSink() { Py_XDECREF(bytes); }
        char* grow(std::size_t n) override {
            const auto size = static_cast<Py_ssize_t>(n);
            // On failure the resize frees the object and leaves nullptr.
            if (bytes ? _PyBytes_Resize(&bytes, size) != 0
                      : !(bytes = PyBytes_FromStringAndSize(nullptr, size)))
                fail();
            return PyBytes_AS_STRING(bytes);
        }
        char* grow_if_possible(std::size_t n) noexcept override {
            bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(n));
            if (bytes) return PyBytes_AS_STRING(bytes);
            PyErr_Clear();
            return nullptr;
        }
        [[noreturn]] static void fail() {
            PyErr_Clear();
            throw std::runtime_error("Could not allocate bytes object!");
        }
    } sink;
    const std::size_t size = write_stream(env, sink);
    if (_PyBytes_Resize(&sink.bytes, static_cast<Py_ssize_t>(size)) != 0) sink.fail();
    return py::reinterpret_steal<py::bytes>(std::exchange(sink.bytes, nullptr));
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
