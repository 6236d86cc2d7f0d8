/*
 * Binds the decoding of an envelope into a waveform, using a cache that the caller passes in and
 * handing the result to to_python. The two overloads differ in argument count, so the time range
 * is either left out or given whole.
 */
#include "core/decode.h"
#include "core/wave_cache.h"
#include "module/bindings.h"
#include "module/numpy_exchange.h"
#include "module/real_args.h"

namespace vandrel::py_bindings {

void register_decode(py::module_& m) {
    m.def(
        "decode_envelope",
        [](const EnvPtr& env, CacheArg wc) {
            return to_python(decode_envelope(require_env(env, "env"), *wc.cache));
        },
        py::arg("env"), py::arg("wc"),
        "Decodes the envelope and returns (start_time, wave) where wave is a numpy array "
        "(zero-copy view of the internal buffer).\nStart and end are extracted from env.start() "
        "and env.end().");
    // Neither start nor end has a default: a call with env, wc and start alone matches no overload
    // and raises TypeError.
    m.def(
        "decode_envelope",
        [](const EnvPtr& env, CacheArg wc, Real<double> start, Real<double> end) {
            return to_python(
                decode_envelope(require_env(env, "env"), *wc.cache, start.value, end.value));
        },
        py::arg("env"), py::arg("wc"), py::arg("start"), py::arg("end"),
        "Decodes the envelope and returns (start_time, wave) where wave is a numpy array "
        "(zero-copy view of the internal buffer).");
}

}  // namespace vandrel::py_bindings
