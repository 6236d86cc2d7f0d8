#include "../shapes/cosine_drag.h"
#include "../shapes/custom.h"
#include "../shapes/flattop.h"
#include "../shapes/gaussian.h"
#include "../shapes/gaussian_drag.h"
#include "../shapes/gaussian_x_power.h"
#include "../shapes/power_sine_cosine.h"
#include "../shapes/rect.h"
#include "../shapes/ripple_rect.h"
#include "../shapes/triangle.h"
#include "bindings.h"
#include "custom_from_numpy.h"
#include "pickling.h"
#include "real_args.h"

namespace vandrel::py_bindings {

namespace {

// Real parameters: doubles, and the amplitude as a 32-bit float.
using Num = Real<double>;
using Amp = Real<float>;

// A shape class with its class docstring and pickle support.
template <class T>
py::class_<T, Envelope, Ref<T>> shape_class(py::module_& m, const char* name,
                                                        const char* doc) {
    py::class_<T, Envelope, Ref<T>> cls(m, name, doc);
    def_pickle<T>(cls, name);
    return cls;
}

}  // namespace

void register_shapes(py::module_& m) {
    shape_class<Gaussian>(m, "Gaussian", "Gaussian envelope.")
        .def(py::init<Num, Num, Amp>(), py::arg("t0"), py::arg("w"), py::arg("amp"),
             "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp "
             "is the amplitude.");

    shape_class<GaussianDRAG>(m, "GaussianDRAG", "Gaussian envelope shaped with DRAG.")
        .def(py::init<Num, Num, Amp, Num, Num, Num>(), py::arg("t0"),
             py::arg("w"), py::arg("amp"), py::arg("coef"), py::arg("df"), py::arg("phase"),
             "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp "
             "is the amplitude.\nMathmatical formula: [Gaussin(t0, w, amp) + i * coef * "
             "GaussinDeriv(t0, w, amp)] * exp(i * (-2* pi * df * t + phase))");

    shape_class<CosineDRAG>(m, "CosineDRAG", "Cosine envelope shaped with DRAG.")
        .def(py::init<Num, Num, Amp, Num, Num, Num>(), py::arg("t0"),
             py::arg("w"), py::arg("amp"), py::arg("coef"), py::arg("df"), py::arg("phase"),
             "Parameters:\nt0 is the center of Cosine, w is the width of Cosine, and amp is the "
             "amplitude.\nMathmatical formula: [Cosine(t0, w, amp) + i * coef * CosineDeriv(t0, "
             "w, amp)] * exp(i * (-2* pi * df * t + phase))");

    shape_class<Triangle>(m, "Triangle", "Triangle envelope.")
        .def(py::init<Num, Num, Amp, bool>(), py::arg("t0"), py::arg("tlen"),
             py::arg("amp"), py::arg("fall"),
             "Parameters:\nt0 is the start of Triangle, tlen is the duriation, amp is the "
             "amplitude and fall indicates whether the Triangle is falling or rising.");

    shape_class<Rect>(m, "Rect", "Rectangle envelope.")
        .def(py::init<Num, Num, Amp>(), py::arg("t0"), py::arg("tlen"), py::arg("amp"),
             "Parameters:\nt0 is the start of Rectangle, tlen is the duriation, and amp is the "
             "amplitude.");

    shape_class<Flattop>(m, "Flattop", "Rectangular envelope convolved with Gaussian kernel.")
        .def(py::init<Num, Num, Num, Num, Amp>(), py::arg("t0"), py::arg("tlen"),
             py::arg("w_left"), py::arg("w_right"), py::arg("amp"),
             "Parameters:\nt0 is the start of Rect, tlen is the duriation, and amp is the "
             "amplitude.\nw_left(w_right) is the width of Gaussian kernel to convolve the "
             "left(right) edge of Rect.");

    shape_class<RippleRect>(m, "RippleRect",
                            "Rectangular envelope with ripples convolved with Gaussian kernel.")
        .def(py::init<Num, Num, Amp, Num, Num, Num, Num, Num>(),
             py::arg("t0"), py::arg("tlen"), py::arg("amp"), py::arg("w"), py::arg("ripple0"),
             py::arg("ripple1"), py::arg("ripple2"), py::arg("ripple3"),
             "Parameters:\nt0 is the start of Rect, tlen is the duriation, and amp is the "
             "amplitude.\nripple0, ripple1, ripple2, ripple3 describe the ripples of the "
             "Rect.\nw is the width of Gaussian kernel to convolve the Rect.");

    shape_class<PowerSineCosine>(m, "PowerSineCosine", "Envelope with sin and cos power functions.")
        .def(py::init<Num, Num, Amp, std::int32_t, std::int32_t, Num, Num>(),
             py::arg("t0"), py::arg("tlen"), py::arg("amp"), py::arg("m"), py::arg("n"),
             py::arg("k"), py::arg("phase"),
             "Parameters:\nt0 is the start, tlen is the duration, amp is the "
             "amplitude.\nMathmatical formula: (sin(k*pi*t/T+phase)^m)*(cos(k*pi*t/T+phase)^n)");

    shape_class<GaussianXPower>(m, "GaussianXPower", "Gaussian envelope multiplied by x^m.")
        .def(py::init<Num, Num, Amp, std::int32_t>(), py::arg("t0"), py::arg("w"),
             py::arg("amp"), py::arg("m"),
             "Parameters:\nt0 is the center, w is the width at half maximum, amp is the "
             "amplitude.\nMathmatical formula: Gaussian(t0, w) * x^m");

    shape_class<Custom>(m, "Custom", "Custom envelope from arbitrary waveform data.")
        .def(py::init([](Num start, Num dt, const py::array& data) {
                 return custom_from_numpy(start.value, dt.value, data);
             }),
             py::arg("start"), py::arg("dt"), py::arg("data"),
             "Custom envelope from arbitrary waveform.\nParameters:\nstart is the start time, dt "
             "is the sample interval of the input data, and data is a 1-D numeric array "
             "(float32/float64/complex64/complex128 and other integer or boolean dtypes are "
             "accepted via promotion).");
}

}  // namespace vandrel::py_bindings
