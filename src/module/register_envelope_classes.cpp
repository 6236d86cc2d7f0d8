#include <concepts>
#include <tuple>
#include <type_traits>

#include "composite/envelope_classes.h"
#include "module/bindings.h"
#include "module/custom_from_numpy.h"
#include "module/pickling.h"
#include "module/real_args.h"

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

// The Python base of class C. The carrier derives from Envelope natively,
// but Python sees it as a plain AbstractEnvelope.
template <class C>
using PythonBase = std::conditional_t<std::derived_from<C, Envelope> && !std::is_same_v<C, MixExp>,
                                      Envelope, AbstractEnvelope>;

// The class name that a failed restore reports: the Python name, except for
// the products, which report their native instantiation.
template <class C>
const char* pickle_name(const char* python_name) {
    if constexpr (std::is_same_v<C, RealEnvProd>)
        return "EnvProd<REAL>";
    else if constexpr (std::is_same_v<C, ComplexEnvProd>)
        return "EnvProd<COMPLEX>";
    else
        return python_name;
}

constexpr const char* kCustomDoc = "Custom envelope from arbitrary waveform data.";
constexpr const char* kCustomInitDoc =
    "Custom envelope from arbitrary waveform.\nParameters:\nstart is the start time, dt is the "
    "sample interval of the input data, and data is a 1-D numeric array "
    "(float32/float64/complex64/complex128 and other integer or boolean dtypes are accepted via "
    "promotion).";

// The Python class of C with its docstring, if it has one.
template <class C>
using PythonClass = py::class_<C, PythonBase<C>, Ref<C>>;

template <class C>
PythonClass<C> python_class(py::module_& m, const char* name) {
    if constexpr (requires { C::kPythonDocs; })
        return PythonClass<C>(m, name, C::kPythonDocs.class_doc);
    else if constexpr (std::is_same_v<C, Custom>)
        return PythonClass<C>(m, name, kCustomDoc);
    else
        return PythonClass<C>(m, name);
}

// The Python constructor of C: a shape with Python docs takes its fields,
// its arguments named after them; Custom takes its samples as a NumPy array;
// every other class has none (its objects come from operators, copy, the
// module functions and unpickling).
template <class C, class Cls>
void def_constructor(Cls& cls) {
    if constexpr (requires { C::kPythonDocs; }) {
        std::apply(
            [&](const auto&... f) {
                cls.def(py::init<typename PyArg<field_value_t<decltype(f)>>::type...>(),
                        py::arg(f.name)..., C::kPythonDocs.init_doc);
            },
            C::fields());
    } else if constexpr (std::is_same_v<C, Custom>) {
        cls.def(py::init([](Real<double> start, Real<double> dt, const py::array& data) {
                    return custom_from_numpy(start.value, dt.value, data);
                }),
                py::arg("start"), py::arg("dt"), py::arg("data"), kCustomInitDoc);
    }
}

}  // namespace

void register_envelope_classes(py::module_& m) {
    for_each_type(EnvelopeTypes{}, [&](auto entry) {
        using C = typename decltype(entry)::type;
        auto cls = python_class<C>(m, entry.name);
        def_pickle<C>(cls, pickle_name<C>(entry.name));
        def_constructor<C>(cls);
    });
}

}  // namespace vandrel::py_bindings
