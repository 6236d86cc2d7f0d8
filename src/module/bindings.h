#pragma once
#include <pybind11/pybind11.h>

#include <typeinfo>

#include "core/abstract_envelope.h"
#include "core/wave_cache.h"

namespace vandrel::py_bindings {

namespace py = pybind11;

// Registration steps, called by the module body in the order the classes and
// functions appear to Python.
void register_cache(py::module_& m);
void register_envelope_base(py::module_& m);
// Every envelope class of EnvelopeTypes, in its order.
void register_envelope_classes(py::module_& m);
void register_decode(py::module_& m);
void register_serial_functions(py::module_& m);
void register_batch(py::module_& m);
// Lets the heap trim shrink the binding library's table of live instances.
void register_instance_table_trim();

// The binding library turns None into an empty handle; no operation may ever
// receive one.
inline const EnvPtr& require_env(const EnvPtr& env, const char* what) {
    if (!env) throw py::type_error(std::string(what) + " must be an envelope, not None");
    return env;
}

// A WaveCache argument. Only a WaveCache whose native part was built is
// accepted: an object made by WaveCache.__new__ alone (or None, or any other
// object) fails to convert, so the call raises TypeError instead of reading
// an unconstructed cache.
struct CacheArg {
    WaveCache* cache;
};

}  // namespace vandrel::py_bindings

// Python objects hold envelopes through the envelopes' own counted handles;
// a handle can always be made from the object itself.
PYBIND11_DECLARE_HOLDER_TYPE(T, vandrel::Ref<T>, true)

namespace pybind11::detail {

template <>
struct type_caster<vandrel::py_bindings::CacheArg> {
    PYBIND11_TYPE_CASTER(vandrel::py_bindings::CacheArg, const_name("vandrel.WaveCache"));

    bool load(handle src, bool) {
        const type_info* info = get_type_info(typeid(vandrel::WaveCache));
        if (!info || !src || !isinstance(src, reinterpret_cast<PyObject*>(info->type)))
            return false;
        auto v_h = reinterpret_cast<instance*>(src.ptr())->get_value_and_holder(info);
        if (!v_h || !v_h.holder_constructed()) return false;
        value.cache = v_h.value_ptr<vandrel::WaveCache>();
        return value.cache != nullptr;
    }

    static handle cast(const vandrel::py_bindings::CacheArg&, return_value_policy, handle) {
        return none().release();
    }
};

}  // namespace pybind11::detail
