#include <pybind11/complex.h>

#include "core/envelope.h"
#include "module/bindings.h"
#include "module/pickling.h"
#include "module/real_args.h"

namespace vandrel::py_bindings {

// A real factor for *. Conversion to float would silently drop the imaginary
// part of a complex number that is not a Python complex (a NumPy complex
// scalar or 0-d array, say), so such operands are refused here and reach the
// complex overload instead.
struct RealFactor {
    float value;
};

}  // namespace vandrel::py_bindings

namespace pybind11::detail {

template <>
struct type_caster<vandrel::py_bindings::RealFactor> {
    PYBIND11_TYPE_CASTER(vandrel::py_bindings::RealFactor, make_caster<float>::name);

    bool load(handle src, bool convert) {
        if (convert && (PyComplex_Check(src.ptr()) || vandrel::py_bindings::dtype_kind(src) == 'c'))
            return false;
        make_caster<float> inner;
        if (!inner.load(src, convert)) return false;
        value.value = cast_op<float>(inner);
        return true;
    }

    static handle cast(const vandrel::py_bindings::RealFactor& src, return_value_policy, handle) {
        return PyFloat_FromDouble(src.value);
    }
};

}  // namespace pybind11::detail

namespace vandrel::py_bindings {

// The methods every envelope class inherits. Operators are plain overloaded
// methods: an operand that no overload takes raises TypeError instead of
// returning NotImplemented.
void register_envelope_base(py::module_& m) {
    // Every method takes its receiver as a handle: an object made by
    // cls.__new__ without its native part then fails to convert with a
    // RuntimeError instead of reaching the operation as a null reference.
    py::class_<AbstractEnvelope, EnvPtr>(m, "AbstractEnvelope")
        .def("start", [](const EnvPtr& self) { return self->start(); })
        .def("end", [](const EnvPtr& self) { return self->end(); })
        .def("is_complex", [](const EnvPtr& self) { return self->is_complex(); })
        .def("copy", [](const EnvPtr& self) { return self->copy(); })
        .def("__copy__", [](const EnvPtr& self) { return self->copy(); })
        .def(
            "__add__", [](const EnvPtr& self, Real<double> z) { return self->add(z.value); },
            py::arg("other"))
        .def(
            "__add__",
            [](const EnvPtr& self, const EnvPtr& other) {
                return self->add(require_env(other, "other"));
            },
            py::arg("other"))
        .def(
            "__radd__", [](const EnvPtr& self, Real<double> z) { return self->add(z.value); },
            py::arg("other"))
        .def(
            "__radd__",
            [](const EnvPtr& self, const EnvPtr& other) {
                return self->add(require_env(other, "other"));
            },
            py::arg("other"))
        .def(
            "__iadd__",
            [](const EnvPtr& self, const EnvPtr& other) {
                return self->add_inplace(require_env(other, "other"));
            },
            py::arg("other"))
        .def(
            "__mul__", [](const EnvPtr& self, RealFactor x) { return self->mul(x.value); },
            py::arg("x"))
        .def(
            "__mul__", [](const EnvPtr& self, Complex c) { return self->mul(c); }, py::arg("x"))
        .def(
            "__rmul__", [](const EnvPtr& self, RealFactor x) { return self->mul(x.value); },
            py::arg("x"))
        .def(
            "__rmul__", [](const EnvPtr& self, Complex c) { return self->mul(c); }, py::arg("x"))
        .def(
            "__rshift__", [](const EnvPtr& self, Real<double> dt) { return self->shift(dt.value); },
            py::arg("dt"))
        .def("__repr__", [](const EnvPtr& self) { return self->repr(); })
        .def("__reduce_ex__", &reduce_envelope, py::arg("protocol"));

    py::class_<Envelope, AbstractEnvelope, Ref<Envelope>>(m, "Envelope");
}

}  // namespace vandrel::py_bindings
