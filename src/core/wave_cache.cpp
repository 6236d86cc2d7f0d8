#include "core/wave_cache.h"

#include <atomic>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace vandrel {

namespace {
std::atomic<std::uint64_t> next_serial{1};
}  // namespace

WaveCache::WaveCache(double resolution)
    : step_(resolution),
      serial_(next_serial.fetch_add(1, std::memory_order_relaxed)) {
    // NaN compares false with everything; it is refused as not positive.
    if (!(resolution > 0)) throw std::invalid_argument("WaveCache resolution must be positive.");
    if (resolution < 1e-5) throw std::invalid_argument("WaveCache resolution is too small.");
    // The grid step counted in time quanta must fit 64 bits, as every time
    // looked up is split by it.
    if (!fits_count(std::round(resolution / kTimeQuantum)))
        throw std::invalid_argument("WaveCache resolution is too large.");
}

namespace {

template <class Map>
void dump(std::ostringstream& os, const Map& names) {
    for (const auto& [name, offsets] : names) {
        os << "  " << name << ":\n";
        for (const auto& [offset, table] : offsets) {
            os << "    " << offset << ":\n";
            for (const auto& entry : *table) {
                os << "      [";
                for (std::int64_t v : *entry.first.features) os << v << ' ';
                os << "]\n";
            }
        }
    }
}

}  // namespace

std::string WaveCache::repr() const {
    std::ostringstream os;
    os << "resolution: " << step_.resolution << "\n\n";
    os << "real_cache:\n";
    dump(os, real_cache_);
    os << "\n";
    os << "complex_cache:\n";
    dump(os, complex_cache_);
    return os.str();
}

}  // namespace vandrel
