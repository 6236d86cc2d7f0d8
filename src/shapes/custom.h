#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shapes/sha256.h"
#include "shapes/shape_fields.h"

namespace vandrel {

// An arbitrary sampled waveform (REAL or COMPLEX samples dt apart, the first
// at start), resampled onto the cache grid by linear interpolation. Its cache
// identity is the SHA-256 digest of dt, the kind, the count and the samples.
class Custom : public Envelope {
public:
    // The fields its record starts with; the samples follow them (a kind
    // byte, 0 real or 1 complex, a u64 count and the raw samples), and they,
    // not the fields, make the cache key.
    static constexpr auto fields() {
        return std::tuple{field<&Custom::start_>("start"), field<&Custom::dt>("dt")};
    }

    // Both check, in this order, that the data handle is set, that it holds
    // samples and that dt is a positive number; the data vector is shared.
    Custom(double start, double dt, std::shared_ptr<const Samples<float>> data);
    Custom(double start, double dt, std::shared_ptr<const Samples<Complex>> data);
    Custom(const Custom&) = default;

    // "Custom_" followed by the digest in lowercase hexadecimal; also the
    // first level of the cache key.
    std::string repr() const override { return digest_name; }
    std::string_view cache_name() const override { return digest_name; }
    EnvPtr copy() const override;
    NodeRecord serialize() const override;
    SamplesPtr<float> real_model(double x, std::int64_t count, double resolution) const override;
    SamplesPtr<Complex> complex_model(double x, std::int64_t count,
                                      double resolution) const override;

    const double dt;
    // Exactly one of the two is set.
    const std::shared_ptr<const Samples<float>> real_data;
    const std::shared_ptr<const Samples<Complex>> complex_data;
    const Sha256Digest digest;
    const std::string digest_name;

private:
    template <class T>
    Custom(double start, double dt, std::shared_ptr<const Samples<float>> real,
           std::shared_ptr<const Samples<Complex>> complex, const Samples<T>& data);
};

}  // namespace vandrel
