#include "env_shift.h"

#include "../serial/byte_reader.h"
#include "../serial/byte_writer.h"
#include "factories.h"

namespace vandrel {

EnvPtr EnvShift::shift(const double& d) const { return make_shift(child, dt + d); }

NodeRecord EnvShift::serialize() const {
    NodeRecord r;
    ByteWriter(r.bytes).put(type_code).put(dt);
    r.children.push_back(child.get());
    return r;
}

void EnvShift::resolve_children(ByteReader& in, const std::vector<EnvPtr>& nodes) {
    child = in.get_link(nodes);
}

}  // namespace vandrel
