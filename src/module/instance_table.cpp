#include <pybind11/pybind11.h>

#include "core/huge_pages.h"
#include "module/bindings.h"

namespace vandrel::py_bindings {

namespace {

// The binding library finds the Python object of a C++ object through one
// hash table of every live instance, whose bucket array grows with the
// instances but never shrinks: after millions of pulses are dropped it would
// keep tens of MB for the rest of the process. When the allocators hand
// memory back, the table is rehashed to what it holds, once it holds fewer
// than a quarter of its buckets, so each shrink costs a fraction of the
// releases that led to it. Only with the interpreter lock held, outside
// finalization: the table is the interpreter's.
void shrink_instance_table() noexcept {
#if !defined(Py_GIL_DISABLED)
    if (!PyGILState_Check() || Py_IsFinalizing()) return;
    auto& table = py::detail::get_internals().registered_instances;
    if (table.bucket_count() <= 4 * table.size() + 1024) return;
    try {
        table.rehash(0);
    } catch (...) {
        // Without memory for the smaller array the table stays as it was.
    }
#endif
}

}  // namespace

void register_instance_table_trim() { detail::set_heap_trim_hook(&shrink_instance_table); }

}  // namespace vandrel::py_bindings
