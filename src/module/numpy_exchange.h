#pragma once
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vector>

#include "core/decode.h"

namespace vandrel::py_bindings {

namespace py = pybind11;

// (start_time, array): the array views the decoded vector without copying
// and keeps it alive through a capsule as its base object.
py::tuple to_python(const DecodedWave& decoded);

// Checks that an input array is C-contiguous and copies it, flattened in C
// order, into a plain vector.
template <class T>
std::vector<T> to_vector(const py::array_t<T>& a) {
    if (!(a.flags() & py::array::c_style))
        throw std::runtime_error(
            "NDArray must be c contiguous. Warp the NDArray with np.ascontiguousarray");
    const auto n = static_cast<std::size_t>(a.size());
    std::vector<T> out(n);
    if (n) std::memcpy(out.data(), a.data(), n * sizeof(T));
    return out;
}

}  // namespace vandrel::py_bindings
