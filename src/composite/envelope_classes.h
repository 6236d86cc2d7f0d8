#pragma once
#include <concepts>

#include "composite/env_mix.h"
#include "composite/env_prod.h"
#include "composite/env_shift.h"
#include "composite/env_sum.h"
#include "core/envelope_type.h"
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

// The definitions of every class of EnvelopeTypes, for the code that handles
// each class in turn (the stream reader, the module).

namespace vandrel {

// Fails to compile when a class of the table is not defined above, or when
// its code puts it on the wrong side: shapes derive from Envelope and have
// primitive codes, composites the others.
template <class... Entry>
constexpr bool classes_match_codes(TypeTable<Entry...>) {
    return ((std::derived_from<typename Entry::type, AbstractEnvelope> &&
             std::derived_from<typename Entry::type, Envelope> != is_composite_code(Entry::code)) &&
            ...);
}
static_assert(classes_match_codes(EnvelopeTypes{}),
              "every class of EnvelopeTypes is defined, and only composites have composite codes");

}  // namespace vandrel
