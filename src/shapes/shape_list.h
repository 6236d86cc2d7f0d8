#pragma once
#include "shapes/cosine_drag.h"
#include "shapes/custom.h"
#include "shapes/flattop.h"
#include "shapes/gaussian.h"
#include "shapes/gaussian_drag.h"
#include "shapes/gaussian_x_power.h"
#include "shapes/mix_exp.h"
#include "shapes/power_sine_cosine.h"
#include "shapes/rect.h"
#include "shapes/ripple_rect.h"
#include "shapes/triangle.h"

namespace vandrel {

// Every primitive shape: the reader dispatches on their type codes, and the
// module binds, in this order, each one that has kPythonDocs (a Python
// constructor made from its fields). A new shape is one line here.
using AllShapes = ShapeList<Gaussian, GaussianDRAG, CosineDRAG, Triangle, Rect, Flattop, RippleRect,
                            PowerSineCosine, GaussianXPower, Custom, MixExp>;

}  // namespace vandrel
