/*
 * Holds an envelope given by sample data, real or complex, and samples it on a requested grid by
 * linear interpolation. Both public constructors check their data and pass it to one private
 * template, which hashes spacing and samples into a digest; the name and the features come from
 * that digest. Exactly one of the two sample pointers is set, and copying, writing and sampling
 * choose their branch by testing complex_data.
 */
#include "shapes/custom.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "core/byte_writer.h"

namespace vandrel {

namespace {

// These values go into both the digest and the record, where the reader takes the byte with
// get_bool.
constexpr std::uint8_t kReal = 0;
constexpr std::uint8_t kComplex = 1;

template <class T>
constexpr std::uint8_t kind_of() {
    return std::is_same_v<T, Complex> ? kComplex : kReal;
}

// The constructor checks, in their fixed order. `dt` fails unless it is a
// positive number, so NaN is refused too.
template <class T>
const Samples<T>& checked(const std::shared_ptr<const Samples<T>>& data, double dt) {
    if (!data) throw std::runtime_error("Custom envelope data must not be null.");
    if (data->empty()) throw std::runtime_error("Custom envelope data must not be empty.");
    if (!(dt > 0)) throw std::runtime_error("Custom envelope dt must be positive.");
    return *data;
}

// SHA-256 of dt (f64), the kind byte, the count (u64) and the raw samples,
// all little-endian, which is the memory layout on every supported host.
template <class T>
Sha256Digest content_digest(double dt, const Samples<T>& data) {
    // The start time is not hashed, so equal samples with equal dt give the same digest wherever
    // the envelope begins.
    const std::uint8_t kind = kind_of<T>();
    const std::uint64_t count = data.size();
    return Sha256()
        .update(&dt, sizeof dt)
        .update(&kind, 1)
        .update(&count, sizeof count)
        .update(data.data(), data.size() * sizeof(T))
        .finish();
}

// Writes the high half of each byte first, so 0xa7 becomes "a7".
std::string digest_name_of(const Sha256Digest& d) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s = "Custom_";
    s.reserve(s.size() + 2 * d.size());
    for (const std::uint8_t byte : d) {
        s += kHex[byte >> 4];
        s += kHex[byte & 0xf];
    }
    return s;
}

// Splits the 32 bytes into four 8-byte pieces, copying the bits without converting them.
FeatureVector digest_features(const Sha256Digest& d) {
    FeatureVector v(4);
    for (std::size_t i = 0; i < 4; ++i) std::memcpy(&v[i], d.data() + 8 * i, 8);
    return v;
}

float weighted(float w, float sample) { return w * sample; }
Complex weighted(float w, Complex sample) { return cmul(Complex(w, 0.0f), sample); }

// Linear interpolation of the data onto the grid samples i * resolution - x
// after the start; 0 outside the data (and at any position that is not a
// number), so no index can leave the data whatever the inputs.
template <class Out, class In>
SamplesPtr<Out> resample(const Samples<In>& data, double dt, double x, std::int64_t count,
                         double resolution) {
    auto v = new_samples<Out>(count);
    Out* out = v->data();
    const std::size_t n = data.size();
    // The constructors refuse empty data, so n - 1 cannot wrap around.
    const double last = static_cast<double>(n - 1);
    for (std::int64_t i = 0; i < count; ++i) {
        // Position in units of data samples: with dt = 2, resolution = 1 and x = 0, i = 3 gives m
        // = 1.5, halfway between data[1] and data[2].
        const double m = (static_cast<double>(i) * resolution - x) / dt;
        // Written as a negated range test because NaN fails both comparisons; it must come before
        // the cast to an index.
        if (!(m >= 0 && m <= last)) {
            out[i] = Out(0.0f);
            continue;
        }
        const auto j = static_cast<std::size_t>(std::floor(m));
        In value;
        // m equal to last gives j = n - 1, where data[j + 1] would be past the end; a single
        // sample always takes the other branch.
        if (j < n - 1) {
            const double f = m - static_cast<double>(j);
            value = weighted(static_cast<float>(f), data[j + 1]) +
                    weighted(static_cast<float>(1 - f), data[j]);
        } else {
            value = data[n - 1];
        }
        out[i] = Out(value);
    }
    return v;
}

}  // namespace

// `data` refers to the samples that one of the two pointers owns; moving the pointer leaves them
// in place, so the reference stays valid for the digest. digest_name reads digest, so digest must
// be declared first in the class.
template <class T>
Custom::Custom(double start, double dt, std::shared_ptr<const Samples<float>> real,
               std::shared_ptr<const Samples<Complex>> complex, const Samples<T>& data)
    : Envelope(type_of<Custom>(), start, static_cast<double>(data.size()) * dt + start,
               std::is_same_v<T, Complex>, 1.0f),
      dt(dt),
      real_data(std::move(real)),
      complex_data(std::move(complex)),
      digest(content_digest(dt, data)),
      digest_name(digest_name_of(digest)) {
    set_features(digest_features(digest));
}

// checked() runs while the arguments are evaluated, before the target constructor uses the size or
// dt.
Custom::Custom(double start, double dt, std::shared_ptr<const Samples<float>> data)
    : Custom(start, dt, data, nullptr, checked(data, dt)) {}

Custom::Custom(double start, double dt, std::shared_ptr<const Samples<Complex>> data)
    : Custom(start, dt, nullptr, data, checked(data, dt)) {}

// The copy shares the sample store but goes through the constructor, so the digest is computed
// again.
EnvPtr Custom::copy() const {
    if (complex_data) return make_node<Custom>(start_, dt, complex_data);
    return make_node<Custom>(start_, dt, real_data);
}

// The layout must match put_record in record_writer.h and what the record reader expects: fields,
// kind byte, count, samples.
NodeRecord Custom::serialize() const {
    NodeRecord r;
    ByteWriter w(r.bytes);
    w.put(type_code);
    write_fields(*this, w);
    if (complex_data) {
        w.put(kComplex).put(static_cast<std::uint64_t>(complex_data->size()));
        w.put_bytes(complex_data->data(), complex_data->size() * sizeof(Complex));
    } else {
        w.put(kReal).put(static_cast<std::uint64_t>(real_data->size()));
        w.put_bytes(real_data->data(), real_data->size() * sizeof(float));
    }
    return r;
}

SamplesPtr<float> Custom::real_model(double x, std::int64_t count, double resolution) const {
    if (complex_data)
        throw std::runtime_error("Custom envelope with complex data does not support real_model.");
    return resample<float>(*real_data, dt, x, count, resolution);
}

SamplesPtr<Complex> Custom::complex_model(double x, std::int64_t count, double resolution) const {
    if (complex_data) return resample<Complex>(*complex_data, dt, x, count, resolution);
    // Real data is interpolated as floats, then each result is widened to a complex value.
    return resample<Complex>(*real_data, dt, x, count, resolution);
}

}  // namespace vandrel
