#include "composite/env_mix.h"
#include "composite/env_prod.h"
#include "composite/env_shift.h"
#include "composite/env_sum.h"
#include "module/bindings.h"
#include "module/pickling.h"
#include "shapes/mix_exp.h"

namespace vandrel::py_bindings {

// Classes without a Python constructor: their objects come from operators,
// copy, the module functions and unpickling.
void register_composites(py::module_& m) {
    // The carrier derives from Envelope natively, but Python sees it as a
    // plain AbstractEnvelope.
    py::class_<MixExp, AbstractEnvelope, Ref<MixExp>> mix_exp(m, "MixExp");
    def_pickle<MixExp>(mix_exp, "MixExp");
    py::class_<EnvMix, AbstractEnvelope, Ref<EnvMix>> env_mix(m, "EnvMix");
    def_pickle<EnvMix>(env_mix, "EnvMix");
    py::class_<EnvShift, AbstractEnvelope, Ref<EnvShift>> env_shift(m, "EnvShift");
    def_pickle<EnvShift>(env_shift, "EnvShift");
    py::class_<RealEnvProd, AbstractEnvelope, Ref<RealEnvProd>> real_prod(m, "RealEnvProd");
    def_pickle<RealEnvProd>(real_prod, "EnvProd<REAL>");
    py::class_<ComplexEnvProd, AbstractEnvelope, Ref<ComplexEnvProd>> complex_prod(
        m, "COMPLEXEnvProd");
    def_pickle<ComplexEnvProd>(complex_prod, "EnvProd<COMPLEX>");
    py::class_<EnvSum, AbstractEnvelope, Ref<EnvSum>> env_sum(m, "EnvSum");
    def_pickle<EnvSum>(env_sum, "EnvSum");
}

}  // namespace vandrel::py_bindings
