#include "module/custom_from_numpy.h"

#include <pybind11/complex.h>

#include <complex>
#include <cstring>
#include <stdexcept>

namespace vandrel::py_bindings {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// The dtype object is NumPy's own descriptor of T (not merely an equivalent
// one, such as another byte order).
template <class T>
bool is_exact(const py::array& a) {
    return a.dtype().is(py::dtype::of<T>());
}

// Copies the samples of a C-contiguous one-dimensional array of Src into a
// new vector of Dst, converting each element. Elements are read with memcpy,
// so an unaligned buffer is read correctly.
template <class Dst, class Src, class Convert>
std::shared_ptr<const Samples<Dst>> copy_samples(const py::array& a, Convert convert) {
    if (!(a.flags() & py::array::c_style))
        fail("NDArray must be c contiguous. Warp the NDArray with np.ascontiguousarray");
    const auto n = static_cast<std::size_t>(a.size());
    auto out = std::make_shared<Samples<Dst>>(n);
    const auto* bytes = static_cast<const char*>(a.data());
    for (std::size_t i = 0; i < n; ++i) {
        Src v;
        std::memcpy(&v, bytes + i * sizeof(Src), sizeof(Src));
        (*out)[i] = convert(v);
    }
    return out;
}

std::shared_ptr<const Samples<float>> real_samples(const py::array& a) {
    if (is_exact<float>(a)) return copy_samples<float, float>(a, [](float v) { return v; });
    return copy_samples<float, double>(a, [](double v) { return static_cast<float>(v); });
}

std::shared_ptr<const Samples<Complex>> complex_samples(const py::array& a) {
    if (is_exact<Complex>(a)) return copy_samples<Complex, Complex>(a, [](Complex v) { return v; });
    return copy_samples<Complex, std::complex<double>>(a, [](std::complex<double> v) {
        return Complex(static_cast<float>(v.real()), static_cast<float>(v.imag()));
    });
}

// A new, C-contiguous array of plain ndarray type converted by NumPy's own
// casting (not through a method a subclass could override, so the element
// type is always T); NumPy's errors propagate.
template <class T>
py::array converted(const py::array& a) {
    using api = py::detail::npy_api;
    PyObject* out = api::get().PyArray_FromAny_(
        a.ptr(), py::dtype::of<T>().release().ptr(), 0, 0,
        api::NPY_ARRAY_ENSUREARRAY_ | api::NPY_ARRAY_FORCECAST_ | api::NPY_ARRAY_C_CONTIGUOUS_,
        nullptr);
    if (!out) throw py::error_already_set();
    return py::reinterpret_steal<py::array>(out);
}

}  // namespace

Ref<Custom> custom_from_numpy(double start, double dt, const py::array& data) {
    if (data.ndim() != 1) fail("Custom envelope data must be a 1-D array.");
    if (data.size() == 0) fail("Custom envelope data must not be empty.");
    if (!(dt > 0)) fail("Custom envelope dt must be positive.");

    switch (data.dtype().kind()) {
        case 'f':
            if (is_exact<float>(data) || is_exact<double>(data))
                return make_node<Custom>(start, dt, real_samples(data));
            return make_node<Custom>(start, dt, real_samples(converted<double>(data)));
        case 'c':
            if (is_exact<Complex>(data) || is_exact<std::complex<double>>(data))
                return make_node<Custom>(start, dt, complex_samples(data));
            return make_node<Custom>(start, dt,
                                     complex_samples(converted<std::complex<double>>(data)));
        case 'b':
        case 'i':
        case 'u':
            return make_node<Custom>(start, dt, real_samples(converted<double>(data)));
        default:
            fail("Custom envelope data must be a numeric 1-D array.");
    }
}

}  // namespace vandrel::py_bindings
