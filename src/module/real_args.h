#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace vandrel::py_bindings {

namespace py = pybind11;

// The NumPy dtype kind of an object that has a dtype (a NumPy scalar or
// array), or 0 for anything else. Asks no more than the attribute lookup:
// an object whose dtype cannot be read counts as having none.
inline char dtype_kind(py::handle src) {
    PyObject* dtype = nullptr;
    if (PyObject_GetOptionalAttrString(src.ptr(), "dtype", &dtype) <= 0) {
        PyErr_Clear();
        return 0;
    }
    py::object owner = py::reinterpret_steal<py::object>(dtype);
    PyObject* kind = nullptr;
    if (PyObject_GetOptionalAttrString(dtype, "kind", &kind) <= 0) {
        PyErr_Clear();
        return 0;
    }
    py::object kind_owner = py::reinterpret_steal<py::object>(kind);
    if (!PyUnicode_Check(kind) || PyUnicode_GetLength(kind) != 1) return 0;
    const Py_UCS4 c = PyUnicode_ReadChar(kind, 0);
    return c < 128 ? static_cast<char>(c) : 0;
}

// True for anything NumPy reads as complex: a complex array of any
// precision, a complex scalar, or a sequence holding a complex number.
// Something NumPy cannot read at all is left to the caller's conversion to
// refuse.
inline bool reads_as_complex(py::handle src) {
    if (py::array::check_(src)) return py::reinterpret_borrow<py::array>(src).dtype().kind() == 'c';
    py::array probe = py::array::ensure(src);
    return probe && probe.dtype().kind() == 'c';
}

// A real number argument. The plain conversion to float turns a NumPy
// complex (a scalar or a 0-d array) into its real part with no more than a
// warning, silently losing the imaginary part. So such a number passes only
// when its imaginary part is zero, as its real part; otherwise it is refused
// like a Python complex, and the call raises TypeError. Everything else is
// converted as a plain float or double would be.
template <class T>
struct Real {
    T value;
    operator T() const { return value; }
};

// An array of real numbers (times), converted to float64 as a plain array
// argument would be, except that a complex array (or a list holding complex
// numbers) passes only when every imaginary part is zero.
struct RealArray {
    py::array_t<double> array;
};

}  // namespace vandrel::py_bindings

namespace pybind11::detail {

template <class T>
struct type_caster<vandrel::py_bindings::Real<T>> {
    PYBIND11_TYPE_CASTER(vandrel::py_bindings::Real<T>, make_caster<T>::name);

    bool load(handle src, bool convert) {
        make_caster<T> inner;
        // Python floats and ints (NumPy's float64 included) are never complex;
        // without conversion nothing else passes the inner caster anyway.
        if (!convert || PyFloat_Check(src.ptr()) || PyLong_Check(src.ptr()) ||
            vandrel::py_bindings::dtype_kind(src) != 'c') {
            if (!inner.load(src, convert)) return false;
        } else {
            object real = real_part(src);
            if (!real || !inner.load(real, true)) return false;
        }
        value.value = cast_op<T>(inner);
        return true;
    }

    static handle cast(const vandrel::py_bindings::Real<T>& src, return_value_policy, handle) {
        return PyFloat_FromDouble(static_cast<double>(src.value));
    }

private:
    // The real part of a NumPy complex whose imaginary part is zero; an empty
    // object when the imaginary part is not zero (NaN included) or unreadable.
    static object real_part(handle src) {
        PyObject* imag = PyObject_GetAttrString(src.ptr(), "imag");
        if (!imag) {
            PyErr_Clear();
            return object();
        }
        object imag_owner = reinterpret_steal<object>(imag);
        make_caster<double> im;
        if (!im.load(imag, true) || cast_op<double>(im) != 0.0) return object();
        PyObject* real = PyObject_GetAttrString(src.ptr(), "real");
        if (!real) PyErr_Clear();
        return reinterpret_steal<object>(real);
    }
};

template <>
struct type_caster<vandrel::py_bindings::RealArray> {
    using Array = array_t<double>;
    PYBIND11_TYPE_CASTER(vandrel::py_bindings::RealArray, make_caster<Array>::name);

    bool load(handle src, bool convert) {
        make_caster<Array> inner;
        // Without conversion only a float64 array passes, never a complex one.
        if (!convert || !vandrel::py_bindings::reads_as_complex(src)) {
            if (!inner.load(src, convert)) return false;
        } else {
            object real = real_part(src);
            if (!real || !inner.load(real, true)) return false;
        }
        value.array = cast_op<Array&&>(std::move(inner));
        return true;
    }

    static handle cast(const vandrel::py_bindings::RealArray& src, return_value_policy, handle) {
        return src.array.inc_ref();
    }

private:
    // A new float64 array of the real parts when every imaginary part is
    // zero, else an empty object. astype copies in the array's own memory
    // order, as the conversion of the complex array itself would.
    static object real_part(handle src) {
        try {
            array values = array::ensure(src);
            if (!values) return object();
            if (values.attr("imag").attr("any")().cast<bool>()) return object();
            return values.attr("real").attr("astype")(dtype::of<double>());
        } catch (const error_already_set&) {
            return object();
        }
    }
};

}  // namespace pybind11::detail
