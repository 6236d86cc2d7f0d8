#pragma once
#include <pybind11/pybind11.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "../serial/serial.h"

namespace vandrel::py_bindings {

namespace py = pybind11;

// The tree rooted at env as a Python bytes object.
py::bytes to_bytes(const AbstractEnvelope& env);

// A new tree read from a Python bytes object.
EnvPtr from_bytes(const py::bytes& state);

// __getstate__ / __setstate__ for class T: the state is the binary format;
// restoring checks the root's class and installs a member-wise copy of it.
template <class T, class Cls>
void def_pickle(Cls& cls, const char* name) {
    const std::string label = name;
    cls.def(py::pickle(
        // The receiver as a handle, so an object whose native part was never
        // built is refused instead of read.
        [](const std::shared_ptr<T>& self) { return to_bytes(*self); },
        [label](const py::bytes& state) {
            EnvPtr root = from_bytes(state);
            auto* typed = dynamic_cast<T*>(root.get());
            if (!typed)
                throw std::runtime_error("Pickle deserialization failed: expected " + label);
            return std::make_shared<T>(*typed);
        }));
}

}  // namespace vandrel::py_bindings
