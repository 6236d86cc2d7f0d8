#include "module/numpy_exchange.h"

#include <pybind11/complex.h>

namespace vandrel::py_bindings {

namespace {

template <class T>
py::array wrap(const SamplesPtr<T>& samples) {
    // The capsule owns one more handle to the vector; NumPy frees it with
    // the last array or view that uses the memory.
    auto* owner = new SamplesPtr<T>(samples);
    py::capsule base(owner, [](void* p) { delete static_cast<SamplesPtr<T>*>(p); });
    const auto n = static_cast<py::ssize_t>(samples->size());
    return py::array_t<T>({n}, {static_cast<py::ssize_t>(sizeof(T))}, samples->data(), base);
}

}  // namespace

py::tuple to_python(const DecodedWave& decoded) {
    py::array arr = decoded.is_complex ? wrap(std::get<SamplesPtr<Complex>>(decoded.wave))
                                       : wrap(std::get<SamplesPtr<float>>(decoded.wave));
    return py::make_tuple(decoded.start_time, std::move(arr));
}

}  // namespace vandrel::py_bindings
