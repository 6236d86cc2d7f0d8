#pragma once
#include <pybind11/pybind11.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "module/bindings.h"
#include "serial/serial.h"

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
        [](const Ref<T>& self) { return to_bytes(*self); },
        [label](const py::bytes& state) {
            EnvPtr root = from_bytes(state);
            auto* typed = dynamic_cast<T*>(root.get());
            if (!typed)
                throw std::runtime_error("Pickle deserialization failed: expected " + label);
            return make_node<T>(*typed);
        }));
}

// Python's own reduction of an object, as from protocol 2 on it gives a
// tuple for every class of this module.
inline py::tuple default_reduce(const py::object& self, int protocol) {
    return py::module_::import("builtins").attr("object").attr("__reduce_ex__")(self, protocol);
}

// Protocols 0 and 1 reduce through copyreg, which would create the object
// with a base type's constructor that pybind11 cannot run. There an envelope
// is rebuilt from its bytes by the module function deserialization; from
// protocol 2 on the default reduction (__getstate__ / __setstate__) applies.
inline py::tuple reduce_envelope(const py::object& self, int protocol) {
    if (protocol < 2) {
        const EnvPtr env = self.cast<EnvPtr>();
        if (!env) throw py::type_error("cannot pickle an envelope that was never initialised");
        py::object rebuild = py::module_::import("vandrel").attr("deserialization");
        return py::make_tuple(rebuild, py::make_tuple(to_bytes(*env)));
    }
    return default_reduce(self, protocol);
}

// A WaveCache pickles at no protocol; protocols 0 and 1 get the same clean
// TypeError that the default reduction gives from protocol 2 on.
inline py::tuple reduce_cache(const py::object& self, int protocol) {
    if (protocol < 2) throw py::type_error("cannot pickle 'vandrel.WaveCache' object");
    return default_reduce(self, protocol);
}

}  // namespace vandrel::py_bindings
