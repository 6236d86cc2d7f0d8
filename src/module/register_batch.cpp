/*
 * Binds the batch operations on envelopes to Python, turning array arguments into C++ vectors
 * before align and split run. The align overloads depend on their order: pybind11 tries them as
 * registered, first without conversion and then with it. A caster that refuses its argument passes
 * the call on to the next overload, and when none accepts it the call raises TypeError.
 */
#include <pybind11/stl.h>

#include "batch/align.h"
#include "batch/mix.h"
#include "batch/split.h"
#include "module/bindings.h"
#include "module/numpy_exchange.h"
#include "module/real_args.h"

namespace vandrel::py_bindings {

// Real amplitudes for align. Forced conversion to float32 would silently drop
// the imaginary part of complex input, so anything that NumPy reads as
// complex (a complex array of any precision, a list holding complex numbers)
// is refused here and goes on to the complex-amplitude overload.
struct RealAmplitudes {
    py::array_t<float> array;
};

}  // namespace vandrel::py_bindings

namespace pybind11::detail {

template <>
struct type_caster<vandrel::py_bindings::RealAmplitudes> {
    using Array = array_t<float>;
    PYBIND11_TYPE_CASTER(vandrel::py_bindings::RealAmplitudes, make_caster<Array>::name);

    // Complex input is refused even when every imaginary part is zero, unlike in RealArray: as
    // amp, [1+0j, 2] goes on to the complex overload, while the same list as dt becomes [1.0,
    // 2.0].
    bool load(handle src, bool convert) {
        // Without conversion only a float32 array passes, never a complex one.
        if (convert && vandrel::py_bindings::reads_as_complex(src)) return false;
        make_caster<Array> inner;
        if (!inner.load(src, convert)) return false;
        value.array = cast_op<Array&&>(std::move(inner));
        return true;
    }

    static handle cast(const vandrel::py_bindings::RealAmplitudes& src, return_value_policy,
                       handle) {
        // The caller of cast receives a reference of its own, so the count is raised while src
        // keeps its array.
        return src.array.inc_ref();
    }
};

}  // namespace pybind11::detail

namespace vandrel::py_bindings {

void register_batch(py::module_& m) {
    m.def(
        "align",
        [](const EnvPtr& env, const RealArray& dt) {
            require_env(env, "env");
            return align(env, to_vector(dt.array));
        },
        py::arg("env"), py::arg("dt"), "FAST aligning the envelope to the given time shifts.");
    m.def(
        "align",
        [](const EnvPtr& env, const RealArray& dt, const RealAmplitudes& amp) {
            require_env(env, "env");
            // C++ leaves the evaluation order of a call's arguments unspecified; the named vector
            // makes dt convert before amp.
            std::vector<double> shifts = to_vector(dt.array);
            return align(env, shifts, to_vector(amp.array));
        },
        py::arg("env"), py::arg("dt"), py::arg("amp"),
        "FAST aligning the envelope to the given time shifts and real amplitudes.");
    // Has to stay registered after the real overload: float64 amplitudes match neither on the pass
    // without conversion, and on the converting pass the first overload to accept them wins, which
    // keeps them real.
    m.def(
        "align",
        [](const EnvPtr& env, const RealArray& dt, const py::array_t<Complex>& amp) {
            require_env(env, "env");
            std::vector<double> shifts = to_vector(dt.array);
            return align(env, shifts, to_vector(amp));
        },
        py::arg("env"), py::arg("dt"), py::arg("amp"),
        "FAST aligning the envelope to the given time shifts and complex amplitudes.");
    m.def(
        "split",
        [](const EnvPtr& env, const RealArray& starts, const RealArray& ends) {
            require_env(env, "env");
            std::vector<double> s = to_vector(starts.array);
            return split(env, s, to_vector(ends.array));
        },
        py::arg("env"), py::arg("starts"), py::arg("ends"),
        "Split env according to starts and ends.\nThe provided starts and ends must be pre-sorted "
        "and have the same length.");
    m.def(
        "mix",
        [](const EnvPtr& env, Real<double> df, Real<double> phase, bool dynamical) {
            // A NumPy complex 2+0j passes as 2.0 for df or phase, while 2+1j is refused.
            return mix(require_env(env, "env"), df.value, phase.value, dynamical);
        },
        py::arg("env"), py::arg("df"), py::arg("phase"), py::arg("dynamical"),
        "FAST mixing the envelope by the given df and phase.\ndynamical=True means phase keeps 0 "
        "at t=0 (i.e. env * exp(i * (-2* pi * df * t + phase)).\ndynamical=False means phase "
        "keeps 0 at t=dt(env>>dt) (i.e. env * exp(i * (-2* pi * df * (t - dt) + phase)).");
}

}  // namespace vandrel::py_bindings
