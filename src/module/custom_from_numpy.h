#pragma once
#include <pybind11/numpy.h>

#include <memory>

#include "shapes/custom.h"

namespace vandrel::py_bindings {

namespace py = pybind11;

// Builds a Custom from a one-dimensional, non-empty NumPy array of a numeric
// dtype: float32 and complex64 are copied as they are; float64 and
// complex128 are rounded to single precision; other floating, complex,
// boolean and integer dtypes are first converted by NumPy to float64 or
// complex128. Arrays of the exact types must be C-contiguous.
Ref<Custom> custom_from_numpy(double start, double dt, const py::array& data);

}  // namespace vandrel::py_bindings
