#include "core/grid_split.h"

#include <cmath>
#include <stdexcept>

#include "core/quanta.h"

namespace vandrel {

GridStep::GridStep(double resolution)
    : resolution(resolution),
      quanta(resolution / kTimeQuantum),
      whole_quanta(std::llround(quanta)),
      whole(std::fabs(quanta - static_cast<double>(whole_quanta)) <=
            1e-12 * static_cast<double>(whole_quanta)) {}

GridSplit grid_split(double t, const GridStep& step) {
    // A time with no 64-bit count of quanta would land on an arbitrary grid
    // step.
    if (!std::isfinite(t) || beyond_count(t, kTimeQuantum)) throw_uncountable("Time", t);
    const std::int64_t q = std::llround(t / kTimeQuantum);
    if (step.whole) return GridSplit{q / step.whole_quanta, q % step.whole_quanta};
    // Whole steps in the exact step, toward zero; the count is corrected by
    // one step where the division rounded across a step boundary.
    const double r = step.quanta;
    std::int64_t whole = static_cast<std::int64_t>(std::trunc(static_cast<double>(q) / r));
    std::int64_t rem = q - std::llround(static_cast<double>(whole) * r);
    if (std::fabs(static_cast<double>(rem)) > r) {
        whole += q < 0 ? -1 : 1;
        rem = q - std::llround(static_cast<double>(whole) * r);
    }
    return GridSplit{whole, rem};
}

}  // namespace vandrel
