/*
 * Exposes the waveform cache to Python, with construction from a resolution and pickling through
 * reduce_cache. The resolution arrives as a Real, so a NumPy complex number with a nonzero
 * imaginary part raises TypeError instead of losing that part.
 */
#include "core/wave_cache.h"
#include "module/bindings.h"
#include "module/pickling.h"
#include "module/real_args.h"

namespace vandrel::py_bindings {

void register_cache(py::module_& m) {
    py::class_<WaveCache>(m, "WaveCache",
                          "Cache for waveforms. The same envelope might yield both real and "
                          "complex wave data which will be cached separately.")
        .def(py::init<Real<double>>(), py::arg("resolution"))
        .def(
            "resolution", [](CacheArg self) { return self.cache->resolution(); },
            "Get the resolution of the cache.")
        .def("__repr__", [](CacheArg self) { return self.cache->repr(); })
        .def("__reduce_ex__", &reduce_cache, py::arg("protocol"));
}

}  // namespace vandrel::py_bindings
