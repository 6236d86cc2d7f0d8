#include <pybind11/complex.h>

#include "../core/envelope.h"
#include "bindings.h"

namespace vandrel::py_bindings {

// The methods every envelope class inherits. Operators are plain overloaded
// methods: an operand that no overload takes raises TypeError instead of
// returning NotImplemented.
void register_envelope_base(py::module_& m) {
    py::class_<AbstractEnvelope, EnvPtr>(m, "AbstractEnvelope")
        .def("start", &AbstractEnvelope::start)
        .def("end", &AbstractEnvelope::end)
        .def("is_complex", &AbstractEnvelope::is_complex)
        .def("copy", &AbstractEnvelope::copy)
        .def("__copy__", &AbstractEnvelope::copy)
        .def("__add__", [](const AbstractEnvelope& self, double z) { return self.add(z); },
             py::arg("other"))
        .def("__add__",
             [](const AbstractEnvelope& self, const EnvPtr& other) {
                 return self.add(require_env(other, "other"));
             },
             py::arg("other"))
        .def("__radd__", [](const AbstractEnvelope& self, double z) { return self.add(z); },
             py::arg("other"))
        .def("__radd__",
             [](const AbstractEnvelope& self, const EnvPtr& other) {
                 return self.add(require_env(other, "other"));
             },
             py::arg("other"))
        .def("__iadd__",
             [](AbstractEnvelope& self, const EnvPtr& other) {
                 return self.add_inplace(require_env(other, "other"));
             },
             py::arg("other"))
        .def("__mul__", [](const AbstractEnvelope& self, float x) { return self.mul(x); },
             py::arg("x"))
        .def("__mul__", [](const AbstractEnvelope& self, Complex c) { return self.mul(c); },
             py::arg("x"))
        .def("__rmul__", [](const AbstractEnvelope& self, float x) { return self.mul(x); },
             py::arg("x"))
        .def("__rmul__", [](const AbstractEnvelope& self, Complex c) { return self.mul(c); },
             py::arg("x"))
        .def("__rshift__", [](const AbstractEnvelope& self, double dt) { return self.shift(dt); },
             py::arg("dt"))
        .def("__repr__", &AbstractEnvelope::repr);

    py::class_<Envelope, AbstractEnvelope, std::shared_ptr<Envelope>>(m, "Envelope");
}

}  // namespace vandrel::py_bindings
