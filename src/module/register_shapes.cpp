#include <cstdint>
#include <tuple>

#include "module/bindings.h"
#include "module/custom_from_numpy.h"
#include "module/pickling.h"
#include "module/real_args.h"
#include "shapes/shape_list.h"

namespace vandrel::py_bindings {

namespace {

// The Python argument of a field: doubles, and the amplitude as a 32-bit
// float, through Real (which refuses a complex number's imaginary part);
// integers and flags as they are.
template <class T>
struct PyArg {
    using type = T;
};
template <>
struct PyArg<double> {
    using type = Real<double>;
};
template <>
struct PyArg<float> {
    using type = Real<float>;
};

// A shape class with its class docstring and pickle support.
template <class T>
py::class_<T, Envelope, Ref<T>> shape_class(py::module_& m, const char* doc) {
    const char* name = primitive_name(T::kType);
    py::class_<T, Envelope, Ref<T>> cls(m, name, doc);
    def_pickle<T>(cls, name);
    return cls;
}

// A shape whose constructor takes its fields: the class and that
// constructor, its arguments named after the fields. Nothing else.
template <class T>
void bind_shape(py::module_& m) {
    auto cls = shape_class<T>(m, T::kPythonDocs.class_doc);
    std::apply(
        [&](const auto&... f) {
            cls.def(py::init<typename PyArg<field_value_t<decltype(f)>>::type...>(),
                    py::arg(f.name)..., T::kPythonDocs.init_doc);
        },
        T::fields());
}

template <class... S>
void bind_shapes(py::module_& m, ShapeList<S...>) {
    (
        [&] {
            if constexpr (requires { S::kPythonDocs; }) bind_shape<S>(m);
        }(),
        ...);
}

}  // namespace

void register_shapes(py::module_& m) {
    bind_shapes(m, AllShapes{});

    // Custom takes its samples as a NumPy array.
    shape_class<Custom>(m, "Custom envelope from arbitrary waveform data.")
        .def(py::init([](Real<double> start, Real<double> dt, const py::array& data) {
                 return custom_from_numpy(start.value, dt.value, data);
             }),
             py::arg("start"), py::arg("dt"), py::arg("data"),
             "Custom envelope from arbitrary waveform.\nParameters:\nstart is the start time, dt "
             "is the sample interval of the input data, and data is a 1-D numeric array "
             "(float32/float64/complex64/complex128 and other integer or boolean dtypes are "
             "accepted via promotion).");
}

}  // namespace vandrel::py_bindings
