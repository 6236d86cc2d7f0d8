#include "../shapes/gaussian.h"
#include "bindings.h"
#include "pickling.h"

namespace vandrel::py_bindings {

void register_shapes(py::module_& m) {
    py::class_<Gaussian, Envelope, std::shared_ptr<Gaussian>> gaussian(m, "Gaussian",
                                                                       "Gaussian envelope.");
    gaussian.def(py::init<double, double, float>(), py::arg("t0"), py::arg("w"), py::arg("amp"),
                 "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, "
                 "and amp is the amplitude.");
    def_pickle<Gaussian>(gaussian, "Gaussian");
}

}  // namespace vandrel::py_bindings
