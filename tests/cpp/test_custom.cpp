// Custom's native checks and the paths Python cannot reach: a null data
// handle, REAL sampling of COMPLEX data, and resampling with arbitrary
// offsets, counts and resolutions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/wave_cache.h"
#include "shapes/custom.h"
#include "shapes/gaussian_drag.h"

using namespace vandrel;

namespace {

// Takes values by initializer list so that a test can state its samples inline; real({}) gives a
// non-null pointer to an empty vector, which differs from the null handle.
std::shared_ptr<const Samples<float>> real(std::initializer_list<float> v) {
    return std::make_shared<const Samples<float>>(v);
}

// Returns the message of a std::runtime_error, or "" when f returns normally, so comparing with an
// expected message also fails if nothing was thrown. Other exception types escape and fail the
// test.
template <class F>
std::string error_of(F f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(Custom, ConstructorChecksInOrder) {
    // NaN is a bad dt too, so getting the null message shows that the data is checked before dt.
    EXPECT_EQ(error_of([] { Custom(0, kNaN, std::shared_ptr<const Samples<float>>()); }),
              "Custom envelope data must not be null.");
    EXPECT_EQ(error_of([] { Custom(0, kNaN, std::shared_ptr<const Samples<Complex>>()); }),
              "Custom envelope data must not be null.");
    // Emptiness also comes before dt: -1 would be refused by itself.
    EXPECT_EQ(error_of([] { Custom(0, -1, real({})); }), "Custom envelope data must not be empty.");
    // NaN compares false with everything, so a plain dt <= 0 test would let it through. Positive
    // infinity is left out because the constructor accepts it, as the resampling test relies on.
    for (double dt : {0.0, -0.0, -1.0, kNaN, -kInf})
        EXPECT_EQ(error_of([dt] { Custom(0, dt, real({1})); }),
                  "Custom envelope dt must be positive.")
            << dt;
}

TEST(Custom, WorkedDigest) {
    Custom c(0.0, 1.0, real({1.0f}));
    EXPECT_EQ(c.repr(), "Custom_65cd208fb847624cd0ebba4ed2d2543d8b2b6699382ee4ca4633d88d8f6bddee");
    EXPECT_STREQ(type_name(c.type()), "Custom");
    // A digest of 32 bytes fills four 64-bit features.
    ASSERT_EQ(c.features->size(), 4u);
    // Digest bytes 0..7 read as a little-endian signed integer.
    EXPECT_EQ(static_cast<std::uint64_t>((*c.features)[0]), 0x4c6247b88f20cd65ull);
    EXPECT_EQ(c.amp, 1.0f);
    EXPECT_EQ(c.type_code, 9);
}

TEST(Custom, CopySharesTheData) {
    auto data = real({1, 2, 3});
    auto c = make_node<Custom>(0.5, 0.1, data);
    const EnvPtr copied = c->copy();
    // copy() returns the base handle, and real_data is reachable only through the concrete type.
    const auto* d = dynamic_cast<const Custom*>(copied.get());
    ASSERT_TRUE(d);
    EXPECT_NE(d, c.get());
    // Same address, not equal contents: the node is new but the const samples are shared.
    EXPECT_EQ(d->real_data.get(), data.get());
    EXPECT_EQ(d->repr(), c->repr());
    EXPECT_EQ(*d->features, *c->features);
    EXPECT_EQ(d->start(), 0.5);
}

TEST(Custom, RealModelRefusesComplexData) {
    auto data = std::make_shared<const Samples<Complex>>(Samples<Complex>{{1, 2}, {3, 4}});
    auto c = make_node<Custom>(0.0, 1e-5, data);
    EXPECT_EQ(error_of([&] { c->real_model(0, 4, 1e-5); }),
              "Custom envelope with complex data does not support real_model.");
    WaveCache wc(1e-5);
    // Sampling through the cache must report the same error as the direct call.
    EXPECT_EQ(error_of([&] { c->real_time_func(wc, 0.0); }),
              "Custom envelope with complex data does not support real_model.");
    // The resolution equals dt, so samples 0 and 1 fall on the two data points and the rest lie
    // past the end and read zero.
    auto v = c->complex_model(0, 4, 1e-5);
    EXPECT_EQ((*v)[0], Complex(1, 2));
    EXPECT_EQ((*v)[1], Complex(3, 4));
    EXPECT_EQ((*v)[2], Complex(0, 0));
}

TEST(Custom, ResamplingStaysInsideTheDataForAnyInput) {
    auto data = real({2, 4, 8});
    // 5e-324 is the smallest positive double: 1e-5 / 5e-324 overflows to infinity, and such a
    // position must never become an index.
    for (double dt : {5e-324, 1e-300, 1e-5, 1.0, 1e300, kInf}) {
        Custom c(0.0, dt, data);
        for (double x : {0.0, -3e-5, 3e-5, kNaN, kInf, -kInf, 1e300, -1e300}) {
            for (double res : {1e-5, 1.0, 1e300, kInf, kNaN}) {
                auto r = c.real_model(x, 64, res);
                auto z = c.complex_model(x, 64, res);
                ASSERT_EQ(r->size(), 64u);
                for (std::size_t i = 0; i < r->size(); ++i) {
                    // NaN fails each of these comparisons, so a NaN sample fails the test as well.
                    const float v = (*r)[i];
                    // Either outside (0), or between two data points.
                    EXPECT_TRUE(v == 0 || (v >= 2 && v <= 8)) << dt << " " << x << " " << res;
                    EXPECT_EQ((*z)[i], Complex(v, 0));
                }
            }
        }
    }
}

TEST(Custom, LastDataPointAndBeyond) {
    Custom c(0.0, 1.0, real({1, 3}));
    // Sample times 0, 0.5, 1 and 1.5 at dt 1 give the first point, the midpoint (1 + 3) / 2 = 2,
    // the last point itself, and zero beyond it.
    auto v = c.real_model(0.0, 4, 0.5);
    EXPECT_EQ(*v, (Samples<float>{1, 2, 3, 0}));
}

TEST(Drag, RealSamplingIsNotImplemented) {
    WaveCache wc(1e-5);
    auto g = make_node<GaussianDRAG>(0.001, 0.0001, 1.0f, 0.0, 0.0, 0.0);
    EXPECT_EQ(error_of([&] { g->real_time_func(wc, 0.0); }), "NOT implemented.");
}
